' The Windows side of the cross-platform equality test: walks each DWSIM file
' of a list through TQMapperDwsim.DwsimReader, as a consumer would, and writes
' the canonical dump that tqmapper-dwsim-dump prints on Linux (its header
' says the format), as UTF-16. A refusal's LastError is written with the
' file's path replaced by its name in the list.
' usage: cscript dwsim_dump.vbs LIST OUTPUT   (LIST: lines of NAME<TAB>FILE)
Option Explicit
Dim fso, list, dump, line, parts
Set fso = CreateObject("Scripting.FileSystemObject")
Set list = fso.OpenTextFile(WScript.Arguments(0), 1)
Set dump = fso.CreateTextFile(WScript.Arguments(1), True, True)

Function Esc(s)
    Dim t
    t = Replace(CStr(s), "\", "\\")
    t = Replace(t, vbCr, "\r")
    t = Replace(t, vbLf, "\n")
    Esc = Replace(t, vbTab, "\t")
End Function

' A number exactly: an odd integer and a power of two, "3p-2" for 0.75.
Function Num(x)
    Dim m, e
    m = CDbl(x)
    e = 0
    If m = 0 Then
        Num = "0"
        Exit Function
    End If
    Do While m <> Fix(m)
        m = m * 2
        e = e - 1
    Loop
    Do While Fix(m / 2) = m / 2
        m = m / 2
        e = e + 1
    Loop
    If Abs(m) < 1E+15 Then
        Num = CStr(m) & "p" & e
    Else
        Dim high
        high = Fix(m / 67108864)
        Num = CStr(high) & ":" & CStr(m - high * 67108864) & "p" & e
    End If
End Function

Function Bool(b)
    If b Then Bool = "True" Else Bool = "False"
End Function

Sub PutResults(results)
    Dim r
    If results Is Nothing Then
        dump.WriteLine "  NORESULTS"
        Exit Sub
    End If
    For Each r In results
        dump.WriteLine "  R " & Esc(r.Name) & " | " & Esc(r.Value) & " | " & Esc(r.Unit) & " | " & Esc(r.ComponentID)
    Next
End Sub

Sub DumpFile(reader, name, file)
    Dim sheets, sheet, c, s, b, k, conn, port, g, p, streamIds, blockIds, blockTypes, i
    dump.WriteLine "FILE " & name
    If Not reader.OpenResultsFile(file, "") Then
        dump.WriteLine "OPEN False"
        dump.WriteLine "  LASTERROR " & Esc(name & Mid(reader.LastError, Len(file) + 1))
        Exit Sub
    End If
    dump.WriteLine "OPEN True"
    dump.WriteLine "RUN " & Esc(reader.RunName) & " | " & Esc(reader.RunDate) & " | " & Esc(reader.RunDescription) & _
        " | " & Num(reader.ScaleFactor)
    Set sheets = CreateObject("Scripting.Dictionary")
    For Each sheet In reader.FlowsheetIDs
        sheets.Add CStr(sheets.Count), sheet
        dump.WriteLine "FLOWSHEET " & Esc(sheet)
    Next
    dump.WriteLine "SHEETCONNECTIONS " & reader.SheetConnections.Count
    For Each c In reader.ComponentIDs
        dump.WriteLine "COMPONENT " & Esc(c.ID) & " | " & Esc(c.Alias) & " | " & Esc(c.DisplayName)
        PutResults reader.ComponentResults(c.ID)
    Next
    Set streamIds = CreateObject("Scripting.Dictionary")
    For Each s In reader.StreamIDs
        streamIds.Add CStr(streamIds.Count), s.ID
        dump.WriteLine "STREAM " & Esc(s.ID) & " | " & Esc(s.DisplayName)
        PutResults reader.StreamResults(s.ID)
    Next
    Set blockIds = CreateObject("Scripting.Dictionary")
    Set blockTypes = CreateObject("Scripting.Dictionary")
    For Each b In reader.BlockIDs
        blockIds.Add CStr(blockIds.Count), b.ID
        blockTypes.Add CStr(blockTypes.Count), b.BlockType
        dump.WriteLine "BLOCK " & Esc(b.ID) & " | " & Esc(b.SubID) & " | " & Esc(b.BlockType) & " | " & Esc(b.DisplayName)
        PutResults reader.BlockResults(b.ID, b.SubID, b.BlockType)
        For Each k In b.Errors.Keys
            dump.WriteLine "  ERROR " & Esc(k) & " | " & CStr(b.Errors.Item(k))
        Next
    Next
    dump.WriteLine "GRAPHICS " & reader.OpenGraphicsFile(file)
    For Each k In sheets.Keys
        sheet = sheets.Item(k)
        For i = 0 To blockIds.Count - 1
            Set conn = reader.Connectivity(blockIds.Item(CStr(i)), blockTypes.Item(CStr(i)), sheet)
            If conn Is Nothing Then
                dump.WriteLine "CONNECTIVITY " & Esc(blockIds.Item(CStr(i))) & " NONE"
            Else
                dump.WriteLine "CONNECTIVITY " & Esc(blockIds.Item(CStr(i))) & " | " & conn.OID & " | " & Esc(conn.BlockName)
                For Each port In conn
                    dump.WriteLine "  PORT " & Esc(port.StreamName) & " | " & Esc(port.StreamType) & " | " & _
                        Bool(port.DirectIn) & " | " & Esc(port.PortName)
                Next
            End If
            Set g = reader.BlockGraphic(blockIds.Item(CStr(i)), blockTypes.Item(CStr(i)), sheet)
            If g Is Nothing Then
                dump.WriteLine "BLOCKGRAPHIC " & Esc(blockIds.Item(CStr(i))) & " NONE"
            Else
                dump.WriteLine "BLOCKGRAPHIC " & Esc(blockIds.Item(CStr(i))) & " | " & g.OID & " | " & Esc(g.Name) & " | " & _
                    Esc(g.Symbol) & " | " & Num(g.X) & " " & Num(g.Y) & " " & Num(g.ScaleFactor) & " " & Num(g.Rotate) & _
                    " " & Bool(g.Reflect) & " " & Num(g.LabelX) & " " & Num(g.LabelY)
            End If
        Next
        For i = 0 To streamIds.Count - 1
            Set g = reader.StreamGraphic(streamIds.Item(CStr(i)), sheet)
            If g Is Nothing Then
                dump.WriteLine "STREAMGRAPHIC " & Esc(streamIds.Item(CStr(i))) & " NONE"
            Else
                dump.WriteLine "STREAMGRAPHIC " & Esc(streamIds.Item(CStr(i))) & " | " & g.OID & " | " & Esc(g.Name) & " | " & _
                    Num(g.LabelX) & " " & Num(g.LabelY) & " | " & g.Count
                For Each p In g
                    dump.WriteLine "  P " & Num(p.X) & " " & Num(p.Y)
                Next
            End If
        Next
    Next
    reader.CloseGraphicsFile
    reader.CloseResultsFile
End Sub

' One reader for every file: each open must work after whatever came before.
Dim reader
Set reader = CreateObject("TQMapperDwsim.DwsimReader")
Do While Not list.AtEndOfStream
    line = list.ReadLine
    If Len(line) > 0 Then
        parts = Split(line, vbTab)
        DumpFile reader, parts(0), parts(1)
    End If
Loop
dump.WriteLine "DUMP-END"
dump.Close
WScript.Echo "DWSIM-DUMP-END"
