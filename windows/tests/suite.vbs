' Late-bound suite for TQMapperUtils.dll, run by cscript under Wine (both bitnesses).
' Wine's VBScript prints nothing on a compile error or an unhandled runtime error:
' the runner requires the last line, "VBS-END fails=0". Call Check with all three arguments.
Option Explicit
Dim fails : fails = 0
Sub Check(name, ok, detail)
    If ok Then
        WScript.Echo "PASS " & name
    Else
        WScript.Echo "FAIL " & name & " [" & detail & "]"
        fails = fails + 1
    End If
End Sub
Const P = "TQMapperUtils380."
Dim en, ed, x, i, acc, n, v

' Every creatable class, and the one that is not.
Dim names : names = Array("MapperResult", "MapperComponent", "MapperComponents", "MapperStream", "MapperStreams", _
    "MapperBlocks", "MapperBlock", "MapperPort", "MapperConnectivity", "MapperBlockGraphic", "MapperStreamGraphic", _
    "MapperPoint", "MapperFlowsheets", "MapperSheetConnection", "MapperSheetConnections")
acc = 0
For i = 0 To UBound(names)
    Set x = CreateObject(P & names(i))
    If TypeName(x) = "_" & names(i) Or TypeName(x) = names(i) Then acc = acc + 1 Else WScript.Echo "INFO TypeName " & TypeName(x)
Next
Check "CreateObject of the fifteen creatable classes", acc = 15, acc
On Error Resume Next
Set x = CreateObject(P & "ITQMapperReader")
en = Err.Number : Err.Clear
On Error GoTo 0
Check "ITQMapperReader cannot be created", en = 429, en

' The typical road: streams and their results.
Dim streams, feed, r, r2, res
Set streams = CreateObject(P & "MapperStreams")
Set feed = streams.Add("FEED")
Check "MapperStreams.Add upserts: the same stream again", streams.Add("FEED") Is feed, streams.Count
Check "stream ID", feed.ID = "FEED", feed.ID
v = "25"
Set r = feed.Add("TEMP", v, "C")
Check "Add with a variable for strAttVal (by reference), as a literal", r.Value = "25" And r.Unit = "C" And r.Name = "TEMP", r.Value
Check "the caller's variable is not written", v = "25" And TypeName(v) = "String", TypeName(v)
feed.Add "MOLEFRAC", "0.3", "", "H2O"
Set r2 = feed.Add("MOLEFRAC", "0.4", "mol/mol", "H2O")
Check "result key name!component; the second Add updates the filed result", feed.Count = 2 And feed.Item("MOLEFRAC!H2O").Value = "0.4", feed.Count
Check "the updated result keeps its identity", feed.Item("molefrac!h2o") Is r2, r2.Unit
Check "ComponentID", r2.ComponentID = "H2O", r2.ComponentID
Check "Item by position and by key give the same object", feed.Item(1) Is feed.Item("TEMP"), ""
Set res = feed.Results
Check "Results twice is the same object (Is)", feed.Results Is res, ""
Check "Results: Count, c(1), c(""KEY""), c.Item(2)", res.Count = 2 And res(1).Name = "TEMP" And res("MOLEFRAC!H2O").Value = "0.4" And res.Item(2) Is r2, res.Count
acc = ""
For Each x In res
    acc = acc & x.Name & ";"
Next
Check "For Each over Results in list order", acc = "TEMP;MOLEFRAC;", acc
Dim mine : Set mine = CreateObject("Scripting.Dictionary")
res.Add mine, "MINE"
Check "a client's own object stored in Results comes back as itself", res("MINE") Is mine, res.Count
On Error Resume Next
Set x = feed.Item("MINE")
en = Err.Number : ed = Err.Description : Err.Clear
On Error GoTo 0
Check "MapperStream.Item of a foreign element: 13 Type mismatch", en = 13 And ed = "Type mismatch", en & " " & ed
res.Remove "MINE"
On Error Resume Next
res.Add r, "TEMP"
en = Err.Number : ed = Err.Description : Err.Clear
x = res("nokey")
Dim en2 : en2 = Err.Number : Err.Clear
x = res(99)
Dim en3 : en3 = Err.Number : Err.Clear
On Error GoTo 0
Check "Results.Add of a filed key: 457 and its text", en = 457 And ed = "This key is already associated with an element of this collection", en & " " & ed
Check "Results(""nokey""): 5, Results(99): 9", en2 = 5 And en3 = 9, en2 & " " & en3
acc = 0
For Each x In streams
    For Each r In x.Results
        acc = acc + 1
    Next
Next
Check "For Each over the streams and each stream's results", acc = 2, acc
feed.Delete "TEMP"
Check "MapperStream.Delete by key", feed.Count = 1 And feed.Item(1) Is r2, feed.Count
On Error Resume Next
feed.Delete "TEMP"
en = Err.Number : ed = Err.Description : Err.Clear
On Error GoTo 0
Check "Delete of a key not filed: 5 and its text", en = 5 And ed = "Invalid procedure call or argument", en & " " & ed
Check "MapperStreams.Item of a key not filed is Nothing (trapped)", streams.Item("NOPE") Is Nothing, ""

' Components.
Dim comps, comp
Set comps = CreateObject(P & "MapperComponents")
Set comp = comps.Add("H2O", "water")
Check "MapperComponents.Add upserts and keeps the first alias", comps.Add("H2O", "steam") Is comp And comp.Alias = "water", comp.Alias
comp.DisplayName = "Water"
Check "MapperComponent.DisplayName writes the ID", comp.ID = "Water", comp.ID
Set r = comp.Add("MW", "18.015", "g/mol")
Set r2 = comp.Add("MW", "18", "")
Check "MapperComponent.Add of a filed name returns a new result, unfiled", Not (r2 Is r) And comp.Results.Count = 1 And comp.Results("MW") Is r, comp.Results.Count
Check "MapperComponents.Item by the key filed first", comps.Item("H2O") Is comp, ""
acc = 0
For Each x In comps
    acc = acc + 1
Next
Check "For Each over the components", acc = 1, acc

' Blocks and the error tally.
Dim blocks, b, dn, errs
Set blocks = CreateObject(P & "MapperBlocks")
dn = "Flash drum"
Set b = blocks.Add("B1", "", "FLASH", dn)
Check "MapperBlocks.Add with a variable for strDisplayName", b.DisplayName = "Flash drum" And b.BlockType = "FLASH" And dn = "Flash drum", b.DisplayName
Check "MapperBlocks.Add upserts under the display name", blocks.Add("B2", "", "MIXER", "Flash drum") Is b And b.ID = "B1", b.ID
Set r = b.Add("DUTY", "1.5", "kW")
Check "MapperBlock.Add of a filed result key returns it unchanged", b.Add("DUTY", "9", "MW") Is r And r.Value = "1.5", r.Value
b.AddError "no convergence"
b.AddError "no convergence"
b.AddError "bad input"
b.AddError "no convergence"
Set errs = b.Errors
Check "Errors twice is the same object (Is)", b.Errors Is errs, ""
Check "the tally counts each text", errs("no convergence") = 3 And errs("bad input") = 1 And errs.Count = 2, errs("no convergence")
acc = ""
For Each x In errs
    acc = acc & x & ";"
Next
Check "For Each over Errors: the latest report last", acc = "bad input;no convergence;", acc
Check "the tally is the scripting runtime's own dictionary", TypeName(errs) = "IDictionary" Or TypeName(errs) = "Dictionary", TypeName(errs)
For i = 1 To 300
    b.AddError "loop"
Next
Check "300 reports of one text", errs("loop") = 300, errs("loop")
errs("big") = 32766
b.AddError "big"
Check "the tally reaches 32767", errs("big") = 32767, errs("big")
On Error Resume Next
b.AddError "big"
en = Err.Number : ed = Err.Description : Err.Clear
On Error GoTo 0
Check "past 32767: 6 Overflow, the tally as it was", en = 6 And ed = "Overflow" And errs("big") = 32767, en & " " & ed & " " & errs("big")
acc = 0
For Each x In blocks
    acc = acc + 1
Next
Check "For Each over the blocks", acc = 1, acc

' A tally's compare mode is the platform's to interpret (above 2 a locale, which
' Wine compares binary, Windows as text): the same as its own dictionary's.
Function CompareModeOutcome(d, mode)
    d.CompareMode = mode
    d.Add "Key", 1
    CompareModeOutcome = mode & ":" & d.CompareMode & "," & d.Exists("KEY") & "," & (d.HashVal("Key") = d.HashVal("KEY"))
End Function
Dim ours, platforms
ours = "" : platforms = ""
For Each n In Array(-2147483648, -1, 3, 4, 1033, 2147483647)
    ours = ours & CompareModeOutcome(CreateObject(P & "MapperBlock").Errors, n) & ";"
    platforms = platforms & CompareModeOutcome(CreateObject("Scripting.Dictionary"), n) & ";"
Next
Check "a tally's CompareMode -1 and 3 and above: as the platform's own dictionary", ours = platforms, ours & " / " & platforms

' Flowsheets and sheet connections.
Dim sheets, links, link
Set sheets = CreateObject(P & "MapperFlowsheets")
sheets.Add "MAIN"
sheets.Add "SUB"
acc = ""
For Each x In sheets
    acc = acc & x & ";"
Next
Check "MapperFlowsheets: Add appends texts, Item and For Each", sheets.Item(2) = "SUB" And acc = "MAIN;SUB;", acc
Set links = CreateObject(P & "MapperSheetConnections")
Set link = links.Add("S1", "S2", 1)
Check "MapperSheetConnections.Add upserts under the first stream", links.Add("S1", "S9", 2) Is link And link.StreamID2 = "S2" And link.Direction = 1, link.StreamID2
Check "MapperSheetConnections.Item by key", links.Item("S1") Is link, ""
acc = 0
For Each x In links
    acc = acc + 1
Next
Check "For Each over the sheet connections", acc = 1 And sheets.Count = 2, acc

' Connectivity and ports.
Dim ports, port, f
Set ports = CreateObject(P & "MapperConnectivity")
ports.BlockName = "B1"
Set port = ports.Add("S1", "FEED", True)
Check "Add with strPortName omitted: PortName reads """"", port.PortName = "" And port.StreamName = "S1" And port.DirectIn = True, port.PortName
f = False
ports.Add "S2", "PRODUCT", f, "OUT"
Check "Add with a variable for bDirectIn", ports.Item(2).DirectIn = False And ports.Item(2).PortName = "OUT" And f = False, ports.Count
n = 1
Check "Item with a variable for nIndex; the caller's variable is not written", ports.Item(n) Is port And n = 1 And TypeName(n) = "Integer", TypeName(n)
acc = ""
For Each x In ports
    acc = acc & x.StreamName & ";"
Next
Check "For Each over the ports", acc = "S1;S2;", acc
On Error Resume Next
Set x = ports.Item("first")
en = Err.Number : Err.Clear
On Error GoTo 0
Check "Item(""first"") for the Int16 nIndex: 13 type mismatch", en = 13, en
n = 2
ports.Delete n
Check "Delete with a variable for nIndex", ports.Count = 1 And n = 2, ports.Count

' Drawing geometry.
Dim g, line, pt
Set g = CreateObject(P & "MapperBlockGraphic")
Check "MapperBlockGraphic.ScaleFactor starts at 1", g.ScaleFactor = 1 And g.X = 0 And g.Rotate = 0, g.ScaleFactor
g.X = 10.5 : g.Y = -2 : g.Symbol = "FLASH" : g.Reflect = True : g.OID = 7
Check "MapperBlockGraphic properties", g.X = 10.5 And g.Y = -2 And g.Symbol = "FLASH" And g.Reflect And g.OID = 7, g.X
Set line = CreateObject(P & "MapperStreamGraphic")
line.Add 1, 2
Set pt = line.Add(3, 4)
acc = ""
For Each x In line
    acc = acc & x.X & "," & x.Y & ";"
Next
Check "MapperStreamGraphic: Add, Item and For Each over the points", line.Item(2) Is pt And acc = "1,2;3,4;", acc
line.Delete 1
Check "MapperStreamGraphic.Delete", line.Count = 1 And line.Item(1) Is pt, line.Count

' Error numbers of the dispatcher.
On Error Resume Next
x = feed.NoSuchMember
en = Err.Number : Err.Clear
feed.Name = "x"
en2 = Err.Number : Err.Clear
Set x = CreateObject(P & "MapperResult")
x.Value = Nothing
en3 = Err.Number : Err.Clear
On Error GoTo 0
Check "an unknown member: 438", en = 438, en
Check "a write to a read-only or absent property: 438", en2 = 438, en2
Check "an object for a Text parameter fails", en3 <> 0, en3
On Error Resume Next
Set x = comps(1)
en = Err.Number : Err.Clear
On Error GoTo 0
Check "no class has a default member: Set x = comps(1) fails", en <> 0, en

' A number or a date that a member turns into text (Unit, the component of a
' result key) is the text CStr gives, the platform's own conversion.
Dim spelled, texts, s
Set s = CreateObject(P & "MapperStream")
acc = "" : texts = ""
For Each v In Array(123456789012344.5, -1234567890123.125, CSng(1234568.5), 1E+300, CDate(45000.5), CDate(0.9999999), CDate(36526.0000057870))
    Set r = s.Add("T", "1", v, v)
    spelled = r.Unit
    On Error Resume Next
    Set x = Nothing
    Set x = s.Item("T!" & CStr(v))
    en = Err.Number : Err.Clear
    On Error GoTo 0
    If spelled <> CStr(v) Or en <> 0 Then acc = acc & spelled & " <> " & CStr(v) & " (" & en & "); "
    texts = texts & spelled & "; "
Next
Check "a member spells numbers and dates as CStr does, and a key so built is found", acc = "", acc
WScript.Echo "INFO spelled: " & texts

WScript.Echo "VBS-END fails=" & fails
