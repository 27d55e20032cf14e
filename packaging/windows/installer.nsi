; The Windows installer: the VST3 where every Windows host looks for it, the
; Standalone app with a Start-menu entry, and an uninstaller that removes
; exactly what was installed. "/S" installs and uninstalls silently.
;
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DOUTFILE=<setup.exe> installer.nsi
;
; STAGE holds "KOLT ZEPH.vst3" (the bundle) and "KOLT ZEPH.exe".

; A 64-bit installer: the instrument is 64-bit only, and so are some Windows setups (and Wine without its 32-bit part).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "x64.nsh"

!define PRODUCT "KOLT ZEPH"
!define PUBLISHER "Kolt Audio"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KOLT ZEPH"
!define VST3_DIR "$COMMONFILES64\VST3\${PRODUCT}.vst3"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows."
    Abort
  ${EndIf}
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Install"
  SetShellVarContext all

  SetOutPath "${VST3_DIR}\Contents\x86_64-win"
  File "${STAGE}\${PRODUCT}.vst3\Contents\x86_64-win\${PRODUCT}.vst3"

  SetOutPath "$INSTDIR"
  File "${STAGE}\${PRODUCT}.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${PRODUCT}.exe"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the installer put there goes; a folder is removed only once empty,
; so nothing a user added beside it is lost.
Section "Uninstall"
  SetShellVarContext all

  Delete "${VST3_DIR}\Contents\x86_64-win\${PRODUCT}.vst3"
  RMDir "${VST3_DIR}\Contents\x86_64-win"
  RMDir "${VST3_DIR}\Contents"
  RMDir "${VST3_DIR}"

  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$INSTDIR\${PRODUCT}.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
