' The reader DLL late-bound, as a script drives it: both programmatic
' identifiers, what comes before an open and after a close, refusals that
' never raise, LastError by name, arguments of any type read as text, two
' readers at once, and objects that outlive their reader.
' usage: cscript reader_suite.vbs CASE OTHER MISSING
Option Explicit
Dim fails, caseFile, otherFile, missing
fails = 0
caseFile = WScript.Arguments(0)
otherFile = WScript.Arguments(1)
missing = WScript.Arguments(2)

Sub Check(ok, what)
    If ok Then
        WScript.Echo "PASS " & what
    Else
        WScript.Echo "FAIL " & what
        fails = fails + 1
    End If
End Sub

Dim reader, versioned, streams, first, second, kept, n
Set reader = CreateObject("TQMapperDwsim.DwsimReader")
Set versioned = CreateObject("TQMapperDwsim.DwsimReader.1")
Check Not versioned Is Nothing, "the versioned identifier creates a reader"

Check reader.StreamIDs Is Nothing, "StreamIDs before an open is Nothing"
Check reader.FlowsheetIDs Is Nothing, "FlowsheetIDs before an open is Nothing"
Check reader.RunName = "", "RunName before an open is empty"
Check reader.ScaleFactor = 1, "ScaleFactor is 1"
Check reader.BlockGraphic("B1", "", "Main") Is Nothing, "BlockGraphic before OpenGraphicsFile is Nothing"

On Error Resume Next
Dim opened
opened = reader.OpenResultsFile(missing, "")
Check Err.Number = 0, "a missing file raises nothing (" & Err.Number & ")"
Err.Clear
On Error GoTo 0
Check opened = False, "a missing file gives False"
Check reader.LastError = missing & ": file: no such file", "LastError: " & reader.LastError
Check reader.OpenGraphicsFile(missing) = 0, "OpenGraphicsFile of a missing file gives 0"
Check reader.OpenResultsFile(12, "") = False, "a number for the file name is read as its text"
Check reader.LastError = "12: file: no such file", "LastError for 12: " & reader.LastError

Check reader.OpenResultsFile(caseFile, "") = True, "the next open on the same reader works"
Check reader.LastError = "", "LastError is empty after an open that worked"
Set streams = reader.StreamIDs
n = streams.Count
Check n > 0, "the case has " & n & " streams"
Check reader.OpenGraphicsFile(caseFile) = 1, "OpenGraphicsFile gives 1"
Dim b, g
For Each b In reader.BlockIDs
    Set g = reader.BlockGraphic(b.ID, b.BlockType, "Main")
    Exit For
Next
Check Not g Is Nothing, "a block has its graphic"
Check reader.BlockGraphic(b.ID, b.BlockType, "Elsewhere") Is Nothing, "no graphic on a flowsheet the file has not"
Check reader.CloseGraphicsFile = True, "CloseGraphicsFile gives True"
Check reader.Connectivity(b.ID, b.BlockType, "Main") Is Nothing, "Connectivity after CloseGraphicsFile is Nothing"
Check reader.CloseResultsFile = True, "CloseResultsFile gives True"
Check reader.StreamIDs Is Nothing, "StreamIDs after a close is Nothing"
Check streams.Count = n, "what an open returned stays whole after the close"

On Error Resume Next
reader.OpenResultsFile caseFile
Check Err.Number <> 0, "a missing argument is refused by the dispatcher (" & Err.Number & ")"
Err.Clear
On Error GoTo 0

Set first = CreateObject("TQMapperDwsim.DwsimReader")
Set second = CreateObject("TQMapperDwsim.DwsimReader")
Check first.OpenResultsFile(caseFile, "") And second.OpenResultsFile(otherFile, ""), "two readers open two files"
Check first.StreamIDs.Count = n And first.RunName <> second.RunName, "the two readers stay independent: " & _
    first.RunName & ", " & second.RunName
Set kept = second.StreamIDs
Dim s, results
For Each s In kept
    Set results = second.StreamResults(s.ID)
    Exit For
Next
n = results.Count
Set second = Nothing
Check kept.Count > 0 And results.Count = n, "the objects outlive the reader that returned them"
Check first.StreamResults("no such stream") Is Nothing, "StreamResults of a stream the file has not is Nothing"

WScript.Echo "READER-VBS-END fails=" & fails
