; The setup program of Tivara Kelm: installs the install folder into Program Files for all users,
; registers it under the uninstall key that uninstall.exe deletes, and writes the kiosk and studio
; shortcuts on the public desktop and in the all-users Start menu.
;
; Built by cmake/make_setup.cmake (target "setup"), which defines:
;   SOURCE       the staged install folder (TivaraKelm.exe, uninstall.exe, app\, php\ …)
;   VERSION      the launcher's version (major.minor.patch)
;   APP_VERSION  the version in SOURCE\app\VERSION: the version installed, listed and compared
;   ICON         the program's icon
;   OUTFILE      the setup program to write
;
; Exit codes (also in silent mode, "/S"): 0 installed; 1 cancelled by the user; 2 a file could not be
; written; 3 a newer version is installed; 4 a program file stays in use; 5 no administrator rights;
; 6 the uninstall key could not be written.

Unicode true
Target amd64-unicode
RequestExecutionLevel admin
ManifestDPIAware true
SetCompressor /SOLID lzma
; A file that cannot be written ends the setup instead of being skipped: never a mix of versions.
AllowSkipFiles off

!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include TextFunc.nsh
!include MUI2.nsh

!define PRODUCT "Tivara Kelm"
!define PUBLISHER "Halvenor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\TivaraKelm"
!define LAUNCHER "TivaraKelm.exe"
!define KIOSK_LINK "Tivara Kelm.lnk"
!define STUDIO_LINK "Tivara Kelm Studio.lnk"
!define REPORT_LINK "Αναφορά προβλήματος.lnk"

!define EXIT_WRITE_FAILED 2
!define EXIT_NEWER_INSTALLED 3
!define EXIT_IN_USE 4
!define EXIT_NOT_ADMIN 5
!define EXIT_NO_KEY 6

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
Icon "${ICON}"
BrandingText "${PRODUCT} ${APP_VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_LANGUAGE "Greek"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_GREEK} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_GREEK} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GREEK} "LegalCopyright" "© ${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_GREEK} "FileDescription" "Εγκατάσταση ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_GREEK} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GREEK} "ProductVersion" "${APP_VERSION}"

; The error box (none when silent), then the end of the setup with that exit code.
!macro Fail code text
  MessageBox MB_ICONSTOP|MB_OK "${text}" /SD IDOK
  SetErrorLevel ${code}
  Quit
!macroend

Function .onInit
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    !insertmacro Fail ${EXIT_NOT_ADMIN} "Η εγκατάσταση του ${PRODUCT} χρειάζεται δικαιώματα διαχειριστή."
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
FunctionEnd

; $0 = the version in $INSTDIR\app\VERSION ("" when there is none): the first line, without its
; line end and blanks.
Function InstalledVersion
  StrCpy $0 ""
  ClearErrors
  FileOpen $1 "$INSTDIR\app\VERSION" r
  ${IfNot} ${Errors}
    FileRead $1 $0
    FileClose $1
    ${TrimNewLines} "$0" $0
    ${WordReplace} "$0" " " "" "+" $0
  ${EndIf}
FunctionEnd

; Refuses a setup older than what is installed: the self-update may have raised app\VERSION since.
Function RefuseDowngrade
  Call InstalledVersion
  ${If} $0 != ""
    ${VersionCompare} "$0" "${APP_VERSION}" $2
    ${If} $2 == 1
      !insertmacro Fail ${EXIT_NEWER_INSTALLED} "Στον υπολογιστή είναι εγκατεστημένη η νεότερη έκδοση $0 του ${PRODUCT}.$\r$\nΑυτή η εγκατάσταση (${APP_VERSION}) είναι παλιότερη και δεν έγινε."
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R5 = 1 when the existing file $R0 cannot be opened for writing, else 0. (A result in a register:
; LogicLib's test of the error flag clears it.)
Function CheckWritable
  StrCpy $R5 0
  ${If} ${FileExists} "$R0"
    ClearErrors
    FileOpen $R1 "$R0" a
    ${If} ${Errors}
      StrCpy $R5 1
    ${Else}
      FileClose $R1
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R0 = the first program file of the installation that cannot be written, "" when none: the two
; programs and the executables and libraries of the shipped PHP, the files a running launcher and
; its server hold.
Function FindFileInUse
  StrCpy $R0 "$INSTDIR\${LAUNCHER}"
  Call CheckWritable
  ${If} $R5 = 1
    Return
  ${EndIf}
  StrCpy $R0 "$INSTDIR\uninstall.exe"
  Call CheckWritable
  ${If} $R5 = 1
    Return
  ${EndIf}
  FindFirst $R3 $R2 "$INSTDIR\php\*.*"
  ${DoWhile} $R2 != ""
    StrCpy $R0 "$INSTDIR\php\$R2"
    ${IfNot} ${FileExists} "$R0\*.*"
      Call CheckWritable
      ${If} $R5 = 1
        FindClose $R3
        Return
      ${EndIf}
    ${EndIf}
    FindNext $R3 $R2
  ${Loop}
  FindClose $R3
  StrCpy $R0 ""
FunctionEnd

; Ends every running launcher of this machine, and with it its PHP server (a job ties the server to
; the launcher's life), and waits up to 10 s until no program file of the installation is held.
Function CloseRunningLauncher
  ${IfNot} ${FileExists} "$INSTDIR\${LAUNCHER}"
    Return
  ${EndIf}
  nsExec::Exec '"$SYSDIR\taskkill.exe" /IM ${LAUNCHER} /F'
  Pop $0
  StrCpy $3 0
  ${Do}
    Call FindFileInUse
    ${If} $R0 == ""
      Return
    ${EndIf}
    IntOp $3 $3 + 1
    ${If} $3 > 20
      !insertmacro Fail ${EXIT_IN_USE} "Το ${PRODUCT} δεν έκλεισε: το αρχείο $R0 είναι ακόμη σε χρήση.$\r$\nΚλείσε το πρόγραμμα και ξαναδοκίμασε. Δεν άλλαξε τίποτα."
    ${EndIf}
    Sleep 500
  ${Loop}
FunctionEnd

; Removes the application files of the installed version: everything in app\ but the folder "data"
; and the .sqlite files, which hold what the application wrote.
Function RemoveOldApp
  FindFirst $R3 $R2 "$INSTDIR\app\*.*"
  ${DoWhile} $R2 != ""
    StrCpy $R4 $R2 "" -7
    ${If} $R2 == "."
    ${OrIf} $R2 == ".."
    ${OrIf} $R2 == "data"
    ${OrIf} $R4 == ".sqlite"
      ; kept
    ${ElseIf} ${FileExists} "$INSTDIR\app\$R2\*.*"
      RMDir /r "$INSTDIR\app\$R2"
    ${Else}
      Delete "$INSTDIR\app\$R2"
    ${EndIf}
    FindNext $R3 $R2
  ${Loop}
  FindClose $R3
FunctionEnd

!define APP_ID "Halvenor.TivaraKelm"
!define CLSID_SHELL_LINK "{00021401-0000-0000-C000-000000000046}"
!define IID_SHELL_LINK "{000214F9-0000-0000-C000-000000000046}"
!define IID_PERSIST_FILE "{0000010b-0000-0000-C000-000000000046}"
!define IID_PROPERTY_STORE "{886d8eeb-8cf2-4446-8d02-cdba1dbdcf99}"
!define PKEY_APP_USER_MODEL_ID "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}"

; Gives the shortcut $R0 the launcher's application user model ID, under which the taskbar groups its
; windows: a pinned shortcut without it would stand beside the running window. A convenience, like
; the shortcut itself: a failure is not reported.
Function SetLinkAppID
  System::Call 'ole32::CoCreateInstance(g "${CLSID_SHELL_LINK}", p 0, i 1, g "${IID_SHELL_LINK}", *p .r1) i .r0'
  ${If} $0 <> 0
    Return
  ${EndIf}
  ; IUnknown::QueryInterface is slot 0; IPersistFile: 5 Load, 6 Save; IPropertyStore: 6 SetValue, 7 Commit.
  System::Call '$1->0(g "${IID_PERSIST_FILE}", *p .r2) i .r0'
  ${If} $0 = 0
    System::Call '$2->5(w "$R0", i 2) i .r0'
    ${If} $0 = 0
      System::Call '$1->0(g "${IID_PROPERTY_STORE}", *p .r3) i .r0'
      ${If} $0 = 0
        ; PROPERTYKEY {format ID, 5}; PROPVARIANT of type VT_LPWSTR (31): 8 bytes of type, then the pointer.
        System::Call '*(&g16 "${PKEY_APP_USER_MODEL_ID}", i 5) p .r4'
        System::Call '*(&w64 "${APP_ID}") p .r7'
        System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r7, p 0) p .r5'
        System::Call '$3->6(p r4, p r5) i .r0'
        ${If} $0 = 0
          System::Call '$3->7() i .r0'
        ${EndIf}
        ${If} $0 = 0
          System::Call '$2->6(p 0, i 1) i .r0'
        ${EndIf}
        System::Free $4
        System::Free $5
        System::Free $7
        System::Call '$3->2()'
      ${EndIf}
    ${EndIf}
    System::Call '$2->2()'
  ${EndIf}
  System::Call '$1->2()'
FunctionEnd

!macro Shortcut folder link arguments description
  CreateShortcut "${folder}\${link}" "$INSTDIR\${LAUNCHER}" "${arguments}" "$INSTDIR\${LAUNCHER}" 0 SW_SHOWNORMAL "" "${description}"
  StrCpy $R0 "${folder}\${link}"
  Call SetLinkAppID
!macroend

Section "${PRODUCT}"
  Call RefuseDowngrade
  Call CloseRunningLauncher
  Call RemoveOldApp
  ; What the version being replaced left of its updates: a new executable that waits for its swap
  ; (older versions), the executable an update set aside, an update's copy left to finish.
  Delete "$INSTDIR\${LAUNCHER}.new"
  Delete "$INSTDIR\${LAUNCHER}.old"
  Delete "$INSTDIR\runtime\update-applying"

  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"

  ; The working folder of each shortcut is the output path: the install folder.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  !insertmacro Shortcut "$DESKTOP" "${KIOSK_LINK}" "" "Κιόσκ εκτυπώσεων"
  !insertmacro Shortcut "$DESKTOP" "${STUDIO_LINK}" "/studio" "Studio παραγγελιών"
  !insertmacro Shortcut "$SMPROGRAMS\${PRODUCT}" "${KIOSK_LINK}" "" "Κιόσκ εκτυπώσεων"
  !insertmacro Shortcut "$SMPROGRAMS\${PRODUCT}" "${STUDIO_LINK}" "/studio" "Studio παραγγελιών"
  !insertmacro Shortcut "$SMPROGRAMS\${PRODUCT}" "${REPORT_LINK}" "report" "Αναφορά προβλήματος για την υποστήριξη"

  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  ClearErrors
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${APP_VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${LAUNCHER},0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${If} ${Errors}
    !insertmacro Fail ${EXIT_NO_KEY} "Δεν γράφτηκε το κλειδί απεγκατάστασης του ${PRODUCT} στο μητρώο."
  ${EndIf}
SectionEnd
