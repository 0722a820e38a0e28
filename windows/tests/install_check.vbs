' After the installer: the library's classes and the DWSIM reader can be
' created by their programmatic identifiers, and the reader reads a case;
' after the uninstaller, each creation fails with error 429.
' usage: cscript install_check.vbs present CASE | cscript install_check.vbs absent
Option Explicit
Dim fails, expected, streams, reader, progid
fails = 0
expected = WScript.Arguments(0)

Sub Check(ok, what)
    If ok Then
        WScript.Echo "PASS " & what
    Else
        WScript.Echo "FAIL " & what
        fails = fails + 1
    End If
End Sub

For Each progid In Array("TQMapperUtils380.MapperStreams", "TQMapperDwsim.DwsimReader")
    On Error Resume Next
    Dim made
    Set made = Nothing
    Set made = CreateObject(progid)
    If expected = "present" Then
        Check Err.Number = 0 And Not made Is Nothing, "CreateObject(""" & progid & """) works (" & Err.Number & ")"
    Else
        Check Err.Number = 429, "CreateObject(""" & progid & """) fails with 429 (" & Err.Number & ")"
    End If
    Err.Clear
    On Error GoTo 0
Next
If expected = "present" Then
    Set reader = CreateObject("TQMapperDwsim.DwsimReader")
    Check reader.OpenResultsFile(WScript.Arguments(1), ""), "the installed reader opens a case: " & reader.LastError
    Set streams = reader.StreamIDs
    Check streams.Count > 0, "the case has " & streams.Count & " streams"
End If
WScript.Echo "INSTALL-CHECK-END fails=" & fails
