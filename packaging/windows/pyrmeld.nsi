; The per-user setup of the Windows package, built by scripts/build-windows with
;   makensis -DVERSION=1.0.0 -DPACKAGE=<the unpacked package> -DFILES=<its files.nsh> -DICON=<.ico>
;            -DOUTFILE=<setup.exe> packaging/windows/pyrmeld.nsi
; FILES lists the package's files twice, as PYRMELD_INSTALL_FILES and PYRMELD_REMOVE_FILES, so an
; uninstaller removes exactly what its own version put there.
Unicode true
; Debian's nsis ships the 64-bit stubs; a 32-bit setup would need 32-bit Wine to be tried here.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user

!include MUI2.nsh
!include FileFunc.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pyrmeld"
!define PUBLISHER "Pyrmeld developers"

Name "Pyrmeld"
OutFile "${OUTFILE}"
; Where Windows puts programs installed for one user; no administrator needed.
InstallDir "$LOCALAPPDATA\Programs\Pyrmeld"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1026 "ProductName" "Pyrmeld"
VIAddVersionKey /LANG=1026 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1026 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1026 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1026 "FileDescription" "Инсталиране на Pyrmeld ${VERSION}"
VIAddVersionKey /LANG=1026 "LegalCopyright" "GPL-3.0-or-later"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

!define MUI_WELCOMEPAGE_TEXT "Pyrmeld ${VERSION} е сервизният панел за отоплителя CALDRIVE.$\r$\n$\r$\nПрограмата се инсталира само за вас и не иска права на администратор. Ако вече имате по-стара версия, тя ще бъде заменена, а избраният порт и запазените настройки остават.$\r$\n$\r$\nНатиснете „Напред“, за да продължите."
!insertmacro MUI_PAGE_WELCOME
; The GPL asks nothing of the one who only uses the program, so there is nothing to accept.
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Pyrmeld е свободен софтуер: можете да го ползвате, разпространявате и променяте при условията на този лиценз. Не е нужно да го приемате, за да ползвате програмата."
!define MUI_LICENSEPAGE_BUTTON "&Напред >"
!insertmacro MUI_PAGE_LICENSE "${PACKAGE}\licenses\Pyrmeld.txt"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\pyrmeld.exe"
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Bulgarian"

; Windows does not let a running program's file be written; nor is a panel half-replaced under a
; technician's hands. Silent, the answer is to give up, with exit code 2.
!macro PYRMELD_WAIT_UNTIL_CLOSED
  retry:
    IfFileExists "$INSTDIR\pyrmeld.exe" 0 closed
    ClearErrors
    FileOpen $0 "$INSTDIR\pyrmeld.exe" a
    IfErrors 0 writable
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Pyrmeld е отворен. Затворете го и натиснете „Повторен опит“." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
  writable:
    FileClose $0
  closed:
!macroend

Section "Pyrmeld" SectionProgram
  SectionIn RO
  !insertmacro PYRMELD_WAIT_UNTIL_CLOSED
  ; An older version goes first, by its own uninstaller, so none of its files stay behind; run in
  ; place (_?=), it waits until done and leaves itself, which the new one replaces.
  IfFileExists "$INSTDIR\uninstall.exe" 0 fresh
    ExecWait '"$INSTDIR\uninstall.exe" /S _?=$INSTDIR'
    Delete "$INSTDIR\uninstall.exe"
  fresh:
  !insertmacro PYRMELD_INSTALL_FILES
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateShortCut "$SMPROGRAMS\Pyrmeld.lnk" "$INSTDIR\pyrmeld.exe" "" "$INSTDIR\pyrmeld.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Pyrmeld"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\pyrmeld.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section /o "Пряк път на работния плот" SectionDesktop
  CreateShortCut "$DESKTOP\Pyrmeld.lnk" "$INSTDIR\pyrmeld.exe" "" "$INSTDIR\pyrmeld.exe" 0
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "Програмата, ръководството и пряк път в менюто „Старт“."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionDesktop} "Пряк път към Pyrmeld на работния плот."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; The user's own data, the port and the kept values under HKCU\Software\Pyrmeld, stays.
Section "Uninstall"
  !insertmacro PYRMELD_WAIT_UNTIL_CLOSED
  !insertmacro PYRMELD_REMOVE_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Pyrmeld.lnk"
  Delete "$DESKTOP\Pyrmeld.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
