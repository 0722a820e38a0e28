; TQMapperUtils-setup.exe: installs TQMapperUtils.dll and TQMapperDwsim.dll for
; 32-bit programs and, on 64-bit Windows, for 64-bit programs too, registers
; them (the library before the reader, which makes its objects), and leaves an
; uninstaller that unregisters and removes them. Built by makensis (Debian's
; nsis) from the DLLs in DIST: makensis -DDIST=... -DOUTFILE=... setup.nsi
Unicode true
!include "x64.nsh"
!include "LogicLib.nsh"

!ifndef DIST
  !error "DIST must name the folder holding win32/ and win64/"
!endif
!ifndef OUTFILE
  !define OUTFILE "TQMapperUtils-setup.exe"
!endif
!define PRODUCT "TQMapperUtils"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TQMapperUtils"

Name "TQ Mapper Support Classes 38.0"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\TQMapperUtils"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; Registers or unregisters both DLLs of one folder with the regsvr32 given:
; the library first on the way in, the reader first on the way out.
!macro Register REGSVR32 FOLDER
  ExecWait '"${REGSVR32}" /s "${FOLDER}\TQMapperUtils.dll"' $0
  ${If} $0 != 0
    Abort "regsvr32 could not register ${FOLDER}\TQMapperUtils.dll ($0)"
  ${EndIf}
  ExecWait '"${REGSVR32}" /s "${FOLDER}\TQMapperDwsim.dll"' $0
  ${If} $0 != 0
    Abort "regsvr32 could not register ${FOLDER}\TQMapperDwsim.dll ($0)"
  ${EndIf}
!macroend
!macro Unregister REGSVR32 FOLDER
  ExecWait '"${REGSVR32}" /s /u "${FOLDER}\TQMapperDwsim.dll"'
  ExecWait '"${REGSVR32}" /s /u "${FOLDER}\TQMapperUtils.dll"'
!macroend

Function .onInit
  ${If} ${RunningX64}
    StrCpy $INSTDIR "$PROGRAMFILES64\TQMapperUtils"
  ${EndIf}
FunctionEnd

Section "TQMapperUtils"
  SetOutPath "$INSTDIR\x86"
  File "${DIST}\win32\TQMapperUtils.dll"
  File "${DIST}\win32\TQMapperDwsim.dll"
  ; A 32-bit installer's $SYSDIR is the 32-bit system folder on 64-bit Windows.
  !insertmacro Register "$SYSDIR\regsvr32.exe" "$INSTDIR\x86"
  ${If} ${RunningX64}
    SetOutPath "$INSTDIR\x64"
    File "${DIST}\win64\TQMapperUtils.dll"
    File "${DIST}\win64\TQMapperDwsim.dll"
    ${DisableX64FSRedirection}
    !insertmacro Register "$WINDIR\System32\regsvr32.exe" "$INSTDIR\x64"
    ${EnableX64FSRedirection}
    SetRegView 64
  ${EndIf}
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "TQ Mapper Support Classes 38.0 (TQMapperUtils, DWSIM reader)"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "1.0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ${If} ${RunningX64}
    ${DisableX64FSRedirection}
    !insertmacro Unregister "$WINDIR\System32\regsvr32.exe" "$INSTDIR\x64"
    ${EnableX64FSRedirection}
  ${EndIf}
  !insertmacro Unregister "$SYSDIR\regsvr32.exe" "$INSTDIR\x86"
  Delete "$INSTDIR\x64\TQMapperDwsim.dll"
  Delete "$INSTDIR\x64\TQMapperUtils.dll"
  Delete "$INSTDIR\x86\TQMapperDwsim.dll"
  Delete "$INSTDIR\x86\TQMapperUtils.dll"
  RMDir "$INSTDIR\x64"
  RMDir "$INSTDIR\x86"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
