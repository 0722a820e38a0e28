Attribute VB_Name = "Balance"
' Fills a worksheet with the balance of a DWSIM flowsheet through the DWSIM
' reader: one column per stream, one row per result (name, component, unit).
' Import this module into a workbook (Alt+F11, File > Import File), then run
' FillBalance, or call it: FillBalance "C:\Runs\Flash drum.dwxmz", Sheet1
' Needs TQMapperUtils-setup.exe installed for the bitness of Excel.
' windows/examples/stream_table.vbs makes the same calls from a script.
Option Explicit

Public Sub FillBalance(Optional ByVal file As String = "", Optional ByVal target As Worksheet = Nothing)
    Dim reader As Object, s As Object, r As Object, key As String
    Dim rowOf As Object, column As Long, row As Long
    If file = "" Then file = Application.GetOpenFilename("DWSIM flowsheets (*.dwxmz;*.dwxml),*.dwxmz;*.dwxml")
    If file = "False" Or file = "" Then Exit Sub
    If target Is Nothing Then Set target = ActiveSheet

    Set reader = CreateObject("TQMapperDwsim.DwsimReader")
    If Not reader.OpenResultsFile(file, "") Then
        MsgBox reader.LastError, vbExclamation, "DWSIM reader"
        Exit Sub
    End If

    target.Cells.Clear
    target.Cells(1, 1).Value = reader.RunName
    target.Cells(2, 1).Value = "Result"
    target.Cells(2, 2).Value = "Component"
    target.Cells(2, 3).Value = "Unit"
    Set rowOf = CreateObject("Scripting.Dictionary")
    column = 3
    For Each s In reader.StreamIDs
        column = column + 1
        target.Cells(2, column).Value = s.ID
        For Each r In reader.StreamResults(s.ID)
            key = r.Name & "!" & r.ComponentID
            If Not rowOf.Exists(key) Then
                rowOf.Add key, rowOf.Count + 3
                target.Cells(rowOf(key), 1).Value = r.Name
                target.Cells(rowOf(key), 2).Value = r.ComponentID
                target.Cells(rowOf(key), 3).Value = r.Unit
            End If
            row = rowOf(key)
            ' Numbers as numbers, in the C locale the reader writes them in.
            If IsNumeric(r.Value) Then
                target.Cells(row, column).Value = Val(r.Value)
            Else
                target.Cells(row, column).Value = r.Value
            End If
        Next
    Next
    target.Rows(2).Font.Bold = True
    target.Columns("A:C").AutoFit
    reader.CloseResultsFile
End Sub
