; The Windows installer of Vorquill: both programs, the README and the
; licence, Start-menu entries, an uninstaller, and the install folder on the
; user's PATH when asked. `/S` installs silently, `/PATH=yes` with it puts
; the folder on the PATH, `/D=FOLDER` (last on the command line) installs
; into another folder.
;
; makensis -DVERSION=0.2.0 -DFILES=FOLDER -DICON=vorquill.ico -DOUTFILE=vorquill-0.2.0-setup.exe
;          -DURL=https://... vorquill.nsi
; FOLDER holds vorquill.exe, vorquill-library.exe, README.txt and
; LICENSE.txt, what is installed.
;
; Nothing is replaced or removed while either program runs (each holds the
; mutex Global\Vorquill.Running while it does, and a running program's file
; cannot be opened for writing): the installer and the uninstaller ask for
; them to be closed, and a silent one changes nothing and ends with status
; 2. A file that cannot be written all the same fails the install, with
; status 2.

!ifndef VERSION | FILES | ICON | OUTFILE | URL
  !error "give VERSION, FILES, ICON, OUTFILE and URL with -D"
!endif

Unicode true
; The programs are 64-bit, and so is the installer.
Target amd64-unicode
SetCompressor /SOLID lzma
ManifestDPIAware true

!define PRODUCT "Vorquill"
!define PUBLISHER "Vorquill"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vorquill"
!define MENU_FOLDER "$SMPROGRAMS\Vorquill"
!define RUNNING_MUTEX "Global\Vorquill.Running"
; SYNCHRONIZE, all OpenMutexW needs to tell that the mutex is there.
!define SYNCHRONIZE 0x00100000
!define ENVIRONMENT_KEY "Environment"
; Where Windows keeps the user's Documents folder, moved or not.
!define SHELL_FOLDERS "HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
; The longest PATH the installer reads whole: NSIS strings hold 1024
; characters, and a longer one would be written back cut off.
!define LONGEST_PATH 1000
!define PROGRAMS "vorquill.exe and vorquill-library.exe"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Vorquill"
InstallDirRegKey HKLM "Software\Vorquill" "InstallDir"
RequestExecutionLevel admin
ShowInstDetails show
Icon "${ICON}"
UninstallIcon "${ICON}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} setup"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "Copyright (C) 2026 Vorquill developers, MIT licence"

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"
!include "WordFunc.nsh"
!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_LICENSE "${FILES}/LICENSE.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; Fails the installer or uninstaller: with a message box, or silently with
; status 2 and the message in the details.
!macro Fail MESSAGE
  SetErrorLevel 2
  DetailPrint "${MESSAGE}"
  IfSilent +2
    MessageBox MB_OK|MB_ICONSTOP "${MESSAGE}" /SD IDOK
  Quit
!macroend

; $1 becomes REASON when the file FILE is there and does not open for
; writing: a running program's file does not.
!macro CheckFileFree FILE REASON
  ${If} ${FileExists} "${FILE}"
    ClearErrors
    FileOpen $0 "${FILE}" a
    ${If} ${Errors}
      StrCpy $1 "${REASON}"
    ${Else}
      FileClose $0
    ${EndIf}
  ${EndIf}
!macroend

; Waits until neither program runs and no file of the install folder is in
; use: asks for them to be closed, and gives up (status 2)
; when the user cancels or the run is silent. Nothing has been changed
; before it.
!macro WaitForTheProgramsToClose UN
Function ${UN}WaitForTheProgramsToClose
  Push $0
  Push $1
  ${Do}
    StrCpy $1 ""
    System::Call 'kernel32::OpenMutexW(i ${SYNCHRONIZE}, i 0, w "${RUNNING_MUTEX}") p .r0'
    ${If} $0 P<> 0
      System::Call 'kernel32::CloseHandle(p r0)'
      StrCpy $1 "Vorquill is running"
    ${EndIf}
    ; An older Vorquill holds no mutex; and any of the files may be held
    ; by another program.
    !insertmacro CheckFileFree "$INSTDIR\vorquill.exe" "Vorquill is running, or a program holds its files"
    !insertmacro CheckFileFree "$INSTDIR\vorquill-library.exe" "Vorquill is running, or a program holds its files"
    !insertmacro CheckFileFree "$INSTDIR\README.txt" "A program holds Vorquill's files"
    !insertmacro CheckFileFree "$INSTDIR\LICENSE.txt" "A program holds Vorquill's files"
    ; The uninstaller run in place (_?=) is that file.
    !if "${UN}" == ""
      !insertmacro CheckFileFree "$INSTDIR\uninstall.exe" "A program holds Vorquill's files"
    !endif
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    ${If} ${Silent}
      !insertmacro Fail "$1 (${PROGRAMS} in $INSTDIR): close it, then run this again; nothing was changed."
    ${EndIf}
    ${If} ${Cmd} `MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$1 (${PROGRAMS} in $INSTDIR).$\r$\n$\r$\nClose every Vorquill window, then choose Retry." IDCANCEL`
      !insertmacro Fail "Nothing was changed: Vorquill was still running."
    ${EndIf}
  ${Loop}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro WaitForTheProgramsToClose ""
!insertmacro WaitForTheProgramsToClose "un."

; One file of the install, replaced or put in place; the install fails on
; one that cannot be written.
!macro InstallFile NAME
  ClearErrors
  File "${FILES}/${NAME}"
  ${If} ${Errors}
    !insertmacro Fail "Could not write $INSTDIR\${NAME}: the install is not complete; close what uses it and run this again."
  ${EndIf}
!macroend

Function un.onInit
  SetShellVarContext all
FunctionEnd

Section "Vorquill" SectionPrograms
  SectionIn RO
  Call WaitForTheProgramsToClose
  SetOutPath "$INSTDIR"
  ; Files are overwritten only where they can be, and one that cannot fails
  ; the install (not skipped in silence).
  SetOverwrite try
  !insertmacro InstallFile vorquill.exe
  !insertmacro InstallFile vorquill-library.exe
  !insertmacro InstallFile README.txt
  !insertmacro InstallFile LICENSE.txt
  SetOverwrite on
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; Vorquill opens in the user's library folder, which it finds itself:
  ; Documents\Vorquill, made with the sample library the first time. The
  ; command prompt finds both programs there too.
  CreateDirectory "${MENU_FOLDER}"
  CreateShortcut "${MENU_FOLDER}\Vorquill.lnk" "$INSTDIR\vorquill.exe" "" "$INSTDIR\vorquill.exe" 0 SW_SHOWNORMAL "" \
    "Vorquill in your library folder, Documents\Vorquill"
  CreateShortcut "${MENU_FOLDER}\Vorquill command prompt.lnk" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR;%PATH%" & (for /f "skip=2 tokens=2,*" %a in ($\'reg query "${SHELL_FOLDERS}" /v Personal 2^>nul$\') do @call cd /d "%b") & (if exist Vorquill cd Vorquill) & vorquill-library --help"' \
    "$SYSDIR\cmd.exe" 0 SW_SHOWNORMAL "" "Vorquill and vorquill-library in a command prompt, in your library folder"
  CreateShortcut "${MENU_FOLDER}\Vorquill README.lnk" "$INSTDIR\README.txt"
  CreateShortcut "${MENU_FOLDER}\Uninstall Vorquill.lnk" "$INSTDIR\uninstall.exe"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegStr HKLM "Software\Vorquill" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vorquill.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "URLInfoAbout" "${URL}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Off unless chosen (or /PATH=yes): the folder at the end of the user's
; PATH, so that any command prompt finds both programs.
Section /o "Add the install folder to my PATH" SectionPath
  ReadRegStr $0 HKCU "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  ${If} $1 > ${LONGEST_PATH}
    DetailPrint "Your PATH is too long for the installer to change: add $INSTDIR to it yourself."
    Return
  ${EndIf}
  ${WordAdd} $0 ";" "+$INSTDIR" $1
  ${If} $1 != $0
    WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" $1
    ; Programs started from now on see it.
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
  ${EndIf}
SectionEnd

Function .onInit
  SetShellVarContext all
  ; /PATH=yes chooses the PATH entry for a silent install.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH=" $1
  ${IfNot} ${Errors}
  ${AndIf} $1 == "yes"
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

; Takes away exactly what the installer put in place, the PATH entry too;
; the folder goes when nothing else is left in it.
Section "Uninstall"
  Call un.WaitForTheProgramsToClose
  Delete "$INSTDIR\vorquill.exe"
  Delete "$INSTDIR\vorquill-library.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"

  Delete "${MENU_FOLDER}\Vorquill.lnk"
  Delete "${MENU_FOLDER}\Vorquill command prompt.lnk"
  Delete "${MENU_FOLDER}\Vorquill README.lnk"
  Delete "${MENU_FOLDER}\Uninstall Vorquill.lnk"
  RMDir "${MENU_FOLDER}"

  ReadRegStr $0 HKCU "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  ${If} $1 <= ${LONGEST_PATH}
    ${WordAdd} $0 ";" "-$INSTDIR" $1
    ${If} $1 != $0
      ${If} $1 == ""
        DeleteRegValue HKCU "${ENVIRONMENT_KEY}" "Path"
      ${Else}
        WriteRegExpandStr HKCU "${ENVIRONMENT_KEY}" "Path" $1
      ${EndIf}
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=500
    ${EndIf}
  ${EndIf}

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Vorquill"
SectionEnd
