; The setup program of Tivara Kelm: installs the install folder into Program Files for all users,
; registers it under the uninstall key that uninstall.exe deletes, and writes the kiosk and studio
; shortcuts on the public desktop and in the all-users Start menu.
;
; Built by cmake/make_setup.cmake (target "setup"), which defines:
;   SOURCE       the staged install folder (TivaraKelm.exe, uninstall.exe, app\, php\ …)
;   VERSION      the launcher's version (major.minor.patch)
;   APP_VERSION  the version in SOURCE\app\VERSION: the version installed, listed and compared
;   PHP_KB       the kilobytes of the PHP that the install run brings when SOURCE has no php\
;   ICON         the program's icon
;   OUTFILE      the setup program to write
;
; Exit codes (also in silent mode, "/S"): 0 installed; 1 cancelled by the user; 2 a file could not be
; written; 3 a newer version is installed; 4 a program file stays in use; 5 no administrator rights;
; 6 the uninstall key could not be written; 7 the Visual C++ 2015-2022 x64 runtime is missing;
; 8 /D= names another folder than the installed one; 9 the install folder's rights could not be set;
; 10 installed, but PHP could not be downloaded into the install folder. 3, 4, 5, 7 and 8 change
; nothing. Each run writes its log to %TEMP%\tivara-kelm-setup.log.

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
!define EXIT_NO_VC_RUNTIME 7
!define EXIT_OTHER_FOLDER 8
!define EXIT_NO_RIGHTS 9
!define EXIT_NO_PHP 10

!define SETUP_LOG "tivara-kelm-setup.log"
; Where the Visual C++ 2015-2022 x64 runtime registers itself (64-bit view).
!define VC_RUNTIME_KEY "SOFTWARE\Microsoft\VisualStudio\14.0\VC\Runtimes\x64"
!define VC_RUNTIME_URL "https://aka.ms/vs/17/release/vc_redist.x64.exe"
!define VC_RUNTIME_MAJOR 14
!define VC_RUNTIME_MINOR 30
; The running launcher's mark in its session (os/win/instance_win.cpp).
!define LAUNCHER_MUTEX "Local\Halvenor.TivaraKelm.Launcher"
!define PROFILE_LIST "SOFTWARE\Microsoft\Windows NT\CurrentVersion\ProfileList"

; The folder of the installation the uninstall key names ("" when none is there), and whether the
; launcher of this session was running when the setup closed it.
Var PreviousDir
Var RestartLauncher

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
Icon "${ICON}"
BrandingText "${PRODUCT} ${APP_VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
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

; One line of the setup's log (UTF-16 with a byte-order mark, begun afresh by each run in .onInit).
!macro Log text
  Push `${text}`
  Call WriteLog
!macroend

Function WriteLog
  Exch $R0
  Push $R1
  FileOpen $R1 "$TEMP\${SETUP_LOG}" a
  FileSeek $R1 0 END
  FileWriteUTF16LE $R1 "$R0$\r$\n"
  FileClose $R1
  Pop $R1
  Pop $R0
FunctionEnd

; A file or a link left under the log's name is removed, never written through.
Function StartLog
  Delete "$TEMP\${SETUP_LOG}"
  FileOpen $R1 "$TEMP\${SETUP_LOG}" w
  FileWriteUTF16LE /BOM $R1 ""
  FileClose $R1
  !insertmacro Log "${PRODUCT} ${APP_VERSION} setup: $CMDLINE"
FunctionEnd

; The error box (none when silent), then the end of the setup with that exit code.
!macro Fail code text
  !insertmacro Log "exit ${code}: ${text}"
  MessageBox MB_ICONSTOP|MB_OK "${text}" /SD IDOK
  SetErrorLevel ${code}
  Quit
!macroend

; PHP for Windows, built with Visual Studio 2022 (vs17), needs its runtime: 14.30 or later, the
; version of that compiler, registered with its Major and Minor.
Function CheckVCRuntime
  ClearErrors
  ReadRegDWORD $0 HKLM "${VC_RUNTIME_KEY}" "Installed"
  ReadRegDWORD $1 HKLM "${VC_RUNTIME_KEY}" "Major"
  ReadRegDWORD $2 HKLM "${VC_RUNTIME_KEY}" "Minor"
  StrCpy $3 0
  ${If} $0 = 1
    ${If} $1 > ${VC_RUNTIME_MAJOR}
      StrCpy $3 1
    ${ElseIf} $1 = ${VC_RUNTIME_MAJOR}
    ${AndIf} $2 >= ${VC_RUNTIME_MINOR}
      StrCpy $3 1
    ${EndIf}
  ${EndIf}
  !insertmacro Log "Visual C++ runtime: Installed '$0', version '$1.$2'"
  ${If} $3 = 0
    !insertmacro Fail ${EXIT_NO_VC_RUNTIME} "Λείπει το Microsoft Visual C++ 2015-2022 Redistributable (x64), έκδοση ${VC_RUNTIME_MAJOR}.${VC_RUNTIME_MINOR} ή νεότερη, που χρειάζεται η PHP του ${PRODUCT}.$\r$\nΕγκατέστησέ το από ${VC_RUNTIME_URL} και ξανάτρεξε την εγκατάσταση. Δεν άλλαξε τίποτα."
  ${EndIf}
FunctionEnd

; $PreviousDir = the installation the uninstall key names, when its launcher is still there. An
; upgrade goes there unless /D= names a folder (a /D= equal to the default folder counts as none).
Function FindPreviousInstall
  ReadRegStr $PreviousDir HKLM "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $PreviousDir == ""
    Return
  ${EndIf}
  ${IfNot} ${FileExists} "$PreviousDir\${LAUNCHER}"
    !insertmacro Log "the uninstall key names $PreviousDir, where nothing is installed"
    StrCpy $PreviousDir ""
    Return
  ${EndIf}
  ${If} $INSTDIR == "$PROGRAMFILES64\${PRODUCT}"
    StrCpy $INSTDIR $PreviousDir
  ${EndIf}
  !insertmacro Log "installed in $PreviousDir; the setup goes to $INSTDIR"
FunctionEnd

!define OTHER_FOLDER_TEXT "Το ${PRODUCT} είναι ήδη εγκατεστημένο στον φάκελο $PreviousDir και η αναβάθμιση γίνεται εκεί.$\r$\nΓια άλλον φάκελο, απεγκατάστησέ το πρώτα (με uninstall.exe /KEEPDATA μένουν τα δεδομένα του καταστήματος). Δεν άλλαξε τίποτα."

; One installation only: a second folder would leave the first one whole beside the key's.
Function RefuseOtherFolder
  ${If} $PreviousDir != ""
  ${AndIf} $INSTDIR != $PreviousDir
    !insertmacro Fail ${EXIT_OTHER_FOLDER} "${OTHER_FOLDER_TEXT}"
  ${EndIf}
FunctionEnd

Function DirectoryLeave
  ${If} $PreviousDir != ""
  ${AndIf} $INSTDIR != $PreviousDir
    MessageBox MB_ICONEXCLAMATION|MB_OK "${OTHER_FOLDER_TEXT}"
    Abort
  ${EndIf}
FunctionEnd

Function .onInit
  Call StartLog
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "Admin"
    !insertmacro Fail ${EXIT_NOT_ADMIN} "Η εγκατάσταση του ${PRODUCT} χρειάζεται δικαιώματα διαχειριστή."
  ${EndIf}
  SetRegView 64
  SetShellVarContext all
  Call CheckVCRuntime
  Call FindPreviousInstall
  ; Before the first page: an older setup changes nothing, wherever it was told to go.
  StrCpy $R9 $INSTDIR
  ${If} $PreviousDir != ""
    StrCpy $R9 $PreviousDir
  ${EndIf}
  Call RefuseDowngrade
  ${If} ${Silent}
    Call RefuseOtherFolder
  ${EndIf}
FunctionEnd

; $0 = the version in $R9\app\VERSION ("" when there is none): the first line, without its line
; end and blanks.
Function InstalledVersion
  StrCpy $0 ""
  ClearErrors
  FileOpen $1 "$R9\app\VERSION" r
  ${IfNot} ${Errors}
    FileRead $1 $0
    FileClose $1
    ${TrimNewLines} "$0" $0
    ${WordReplace} "$0" " " "" "+" $0
  ${EndIf}
FunctionEnd

; Refuses a setup older than what is installed in $R9: the self-update may have raised app\VERSION
; since.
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

; $RestartLauncher = 1 when a launcher runs in this session (its mutex is there).
Function NoteOwnLauncher
  StrCpy $RestartLauncher 0
  System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${LAUNCHER_MUTEX}") p .r0'
  ${If} $0 P<> 0
    System::Call 'kernel32::CloseHandle(p r0)'
    StrCpy $RestartLauncher 1
    !insertmacro Log "the launcher of this session runs"
  ${EndIf}
FunctionEnd

; Asks the launcher of every account to end as the application does: exit.flag in the account's
; data folder, where a launcher has run. The flag is created anew (CREATE_NEW), never written
; through a file or link of that name; a start removes a flag left over. $R8 = the flags written.
Function AskLaunchersToEnd
  StrCpy $R8 0
  StrCpy $R6 0
  ${Do}
    EnumRegKey $R7 HKLM "${PROFILE_LIST}" $R6
    ${If} $R7 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $R6 $R6 + 1
    ReadRegStr $R5 HKLM "${PROFILE_LIST}\$R7" "ProfileImagePath"
    ExpandEnvStrings $R5 $R5
    StrCpy $R5 "$R5\AppData\Local\${PRODUCT}\data"
    ${If} $R5 != "\AppData\Local\${PRODUCT}\data"
    ${AndIf} ${FileExists} "$R5\*.*"
      Delete "$R5\exit.flag"
      System::Call 'kernel32::CreateFileW(w "$R5\exit.flag", i 0x40000000, i 0, p 0, i 1, i 0x80, p 0) p .r0'
      ${If} $0 P<> -1
        System::Call 'kernel32::CloseHandle(p r0)'
        IntOp $R8 $R8 + 1
        !insertmacro Log "asked to end: $R5\exit.flag"
      ${EndIf}
    ${EndIf}
  ${Loop}
FunctionEnd

; Ends every running launcher of this machine, and with it its PHP server (a job ties the server to
; the launcher's life): first as the application would (the exit flag, up to 10 s), then by force,
; and waits up to 10 s more until no program file of the installation is held.
Function CloseRunningLauncher
  ${IfNot} ${FileExists} "$INSTDIR\${LAUNCHER}"
    Return
  ${EndIf}
  Call NoteOwnLauncher
  Call AskLaunchersToEnd
  ${If} $R8 > 0
    StrCpy $3 0
    ${Do}
      Sleep 500
      Call FindFileInUse
      IntOp $3 $3 + 1
      ${If} $R0 == ""
      ${OrIf} $3 >= 20
        ${ExitDo}
      ${EndIf}
    ${Loop}
  ${EndIf}
  nsExec::Exec '"$SYSDIR\taskkill.exe" /IM ${LAUNCHER} /F'
  Pop $0
  !insertmacro Log "taskkill /F: $0"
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

; $0 = the exit code of icacls with these arguments on the install folder ("error" when it did not run).
!macro Icacls arguments
  nsExec::Exec '"$SYSDIR\icacls.exe" ${arguments}'
  Pop $0
  !insertmacro Log `icacls ${arguments}: $0`
  ${If} $0 != 0
    RMDir "$INSTDIR"  ; a folder made here and left empty
    !insertmacro Fail ${EXIT_NO_RIGHTS} "Δεν μπόρεσαν να οριστούν τα δικαιώματα του φακέλου $INSTDIR.$\r$\nΤο ${PRODUCT} εγκαθίσταται μόνο σε φάκελο που αλλάζουν μόνο οι διαχειριστές."
  ${EndIf}
!macroend

; Gives the install folder the rights of Program Files, whatever its parent allows: owned by the
; Administrators, who and SYSTEM have full control, Users read and execute, nothing inherited. What
; lay in the folder before gets the same owner and only these inherited rights, so that no file a
; user put there (or can change) stays writable for users.
Function SecureFolder
  CreateDirectory "$INSTDIR"
  !insertmacro Icacls '"$INSTDIR" /setowner *S-1-5-32-544 /T /C /Q'
  !insertmacro Icacls '"$INSTDIR" /inheritance:r /grant:r *S-1-5-32-544:(OI)(CI)F *S-1-5-18:(OI)(CI)F *S-1-5-32-545:(OI)(CI)RX /Q'
  FindFirst $R3 $R2 "$INSTDIR\*.*"
  StrCpy $R4 0
  ${DoWhile} $R2 != ""
    ${If} $R2 != "."
    ${AndIf} $R2 != ".."
      StrCpy $R4 1
    ${EndIf}
    FindNext $R3 $R2
  ${Loop}
  FindClose $R3
  ${If} $R4 = 1
    !insertmacro Icacls '"$INSTDIR\*" /reset /T /C /Q'
  ${EndIf}
FunctionEnd

; PHP for every account, unless the setup carries it: the launcher's install run downloads it into
; php\ (verified against the digest built into the launcher), quietly when the setup is silent. A
; failure leaves the installation whole: each account's first start downloads PHP for itself.
; $R7 = 1 when it failed.
Function ProvisionPhp
  StrCpy $R7 0
  ${If} ${FileExists} "$INSTDIR\php\php.exe"
    Return
  ${EndIf}
  ${If} ${Silent}
    ExecWait '"$INSTDIR\${LAUNCHER}" install /S' $0
  ${Else}
    ExecWait '"$INSTDIR\${LAUNCHER}" install' $0
  ${EndIf}
  !insertmacro Log "install run (PHP into $INSTDIR\php): exit $0"
  ${If} $0 != 0
    StrCpy $R7 1
  ${EndIf}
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
  StrCpy $R9 $INSTDIR
  Call RefuseDowngrade
  Call CloseRunningLauncher
  Call SecureFolder
  Call RemoveOldApp
  ; What the version being replaced left of its updates: a new executable that waits for its swap
  ; (older versions), the executable an update set aside, an update's copy left to finish, and the
  ; state of its rollback (the kept, incoming and undone trees, the markers of older versions, a
  ; failed version, the verified copy),
  ; which would otherwise put an older version over this one.
  Delete "$INSTDIR\${LAUNCHER}.new"
  Delete "$INSTDIR\${LAUNCHER}.old"
  Delete "$INSTDIR\runtime\update-applying"
  Delete "$INSTDIR\runtime\rollback-applying"
  Delete "$INSTDIR\runtime\failed-version"
  RMDir /r "$INSTDIR\runtime\previous-version"
  RMDir /r "$INSTDIR\runtime\previous-version.partial"
  RMDir /r "$INSTDIR\runtime\next-version"
  RMDir /r "$INSTDIR\runtime\next-version.partial"
  RMDir /r "$INSTDIR\runtime\undone-version"
  RMDir /r "$INSTDIR\runtime\update-verified"
  !insertmacro Log "installing into $INSTDIR"

  SetOutPath "$INSTDIR"
  File /r "${SOURCE}\*.*"
  ; The space the pages name counts the PHP that the install run brings.
  !if ! /FileExists "${SOURCE}\php\php.exe"
    AddSize ${PHP_KB}
  !endif

  ; The working folder of each shortcut is the output path: the install folder.
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  !insertmacro Shortcut "$DESKTOP" "${KIOSK_LINK}" "" "Κιόσκ εκτυπώσεων"
  !insertmacro Shortcut "$DESKTOP" "${STUDIO_LINK}" "/studio" "Studio παραγγελιών"
  !insertmacro Shortcut "$SMPROGRAMS\${PRODUCT}" "${KIOSK_LINK}" "" "Κιόσκ εκτυπώσεων"
  !insertmacro Shortcut "$SMPROGRAMS\${PRODUCT}" "${STUDIO_LINK}" "/studio" "Studio παραγγελιών"
  !insertmacro Shortcut "$SMPROGRAMS\${PRODUCT}" "${REPORT_LINK}" "report" "Αναφορά προβλήματος για την υποστήριξη"

  ; The size in Settings > Apps counts the PHP the install run brought.
  Call ProvisionPhp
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

  ; The kiosk the setup closed in this session comes back after a silent upgrade, started by the
  ; shell, as the session's user and unelevated.
  ${If} ${Silent}
  ${AndIf} $RestartLauncher = 1
    !insertmacro Log `starting the launcher again: explorer.exe "$INSTDIR\${LAUNCHER}"`
    Exec '"$WINDIR\explorer.exe" "$INSTDIR\${LAUNCHER}"'
  ${EndIf}
  ${If} $R7 = 1
    !insertmacro Log "exit ${EXIT_NO_PHP}: installed; PHP comes at each account's first start"
    SetErrorLevel ${EXIT_NO_PHP}
  ${Else}
    !insertmacro Log "exit 0: installed"
  ${EndIf}
SectionEnd
