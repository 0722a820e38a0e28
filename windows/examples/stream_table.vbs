' The stream table of a DWSIM flowsheet as CSV, through the DWSIM reader:
' one row per result (its name, component and unit), one column per stream.
' usage: cscript //nologo stream_table.vbs "C:\Runs\Flash drum.dwxmz" "C:\Runs\streams.csv"
' The CSV is written as Unicode (UTF-16), which Excel opens as it is.
Option Explicit
Dim reader, file, rows, components, units, cells, streamIds, s, r, key, i, line, fso, out
If WScript.Arguments.Count <> 2 Then
    WScript.Echo "usage: cscript //nologo stream_table.vbs FLOWSHEET.dwxmz OUTPUT.csv"
    WScript.Quit 2
End If
file = WScript.Arguments(0)

Function Quoted(text)
    Quoted = """" & Replace(text, """", """""") & """"
End Function

Set reader = CreateObject("TQMapperDwsim.DwsimReader")
If Not reader.OpenResultsFile(file, "") Then
    WScript.Echo reader.LastError
    WScript.Quit 1
End If

' Rows in the order results are first met, keyed by name and component.
Set rows = CreateObject("Scripting.Dictionary")
Set units = CreateObject("Scripting.Dictionary")
Set components = CreateObject("Scripting.Dictionary")
Set cells = CreateObject("Scripting.Dictionary")
Set streamIds = CreateObject("Scripting.Dictionary")
For Each s In reader.StreamIDs
    streamIds.Add CStr(streamIds.Count), s.ID
    For Each r In reader.StreamResults(s.ID)
        key = r.Name & "!" & r.ComponentID
        If Not rows.Exists(key) Then
            rows.Add key, r.Name
            components.Add key, r.ComponentID
            units.Add key, r.Unit
        End If
        cells.Add CStr(streamIds.Count - 1) & "|" & key, r.Value
    Next
Next

Set fso = CreateObject("Scripting.FileSystemObject")
Set out = fso.CreateTextFile(WScript.Arguments(1), True, True)
line = "Result,Component,Unit"
For i = 0 To streamIds.Count - 1
    line = line & "," & Quoted(streamIds.Item(CStr(i)))
Next
out.WriteLine line
For Each key In rows.Keys
    line = Quoted(rows.Item(key)) & "," & Quoted(components.Item(key)) & "," & Quoted(units.Item(key))
    For i = 0 To streamIds.Count - 1
        If cells.Exists(CStr(i) & "|" & key) Then
            line = line & "," & Quoted(cells.Item(CStr(i) & "|" & key))
        Else
            line = line & ","
        End If
    Next
    out.WriteLine line
Next
out.Close
WScript.Echo "Wrote " & rows.Count & " rows for " & streamIds.Count & " streams of " & reader.RunName
