; The Windows setup program: Orrelin.scr into the system folder, an entry among the installed
; programs with an uninstaller, and at the end the Screen Saver Settings with Orrelin selected.
; scripts/package.sh runs
;   makensis -DVERSION=x.y.z -DSCR=Orrelin.scr -DICON=orrelin.ico -DOUTFILE=setup.exe orrelin.nsi
; /S installs and uninstalls silently; a silent uninstall keeps the user's settings.
Unicode true
SetCompressor /SOLID lzma
!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include x64.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Orrelin"
!define SETTINGS_KEY "Software\Tessaline\Orrelin"
!define PUBLISHER "Tessaline"

Name "Orrelin ${VERSION}"
OutFile "${OUTFILE}"
; Only for the system folder (and the entry for all users beside it); nothing else needs it.
RequestExecutionLevel admin
; The uninstaller's own folder; the saver itself goes into the system folder.
InstallDir "$PROGRAMFILES\Orrelin"
ShowInstDetails nevershow
ShowUninstDetails nevershow
BrandingText "Orrelin ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Orrelin"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "Orrelin setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_WELCOMEPAGE_TEXT "Setup will put the Orrelin screen saver into the system folder, \
    where the Screen Saver Settings find it, and add it to the installed programs, from where \
    it can be removed again.$\r$\n$\r$\nClick Install to start."
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Open the Screen Saver Settings with Orrelin selected"
!define MUI_FINISHPAGE_RUN_FUNCTION OpenScreenSaverSettings
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Var scr  ; the saver's path as every program sees it

; A 32-bit program's system folder is redirected to SysWOW64 on 64-bit Windows; the entry and
; the settings (read by 64-bit programs) name the real folder.
Function .onInit
    ${If} ${RunningX64}
        StrCpy $scr "$WINDIR\SysWOW64\Orrelin.scr"
    ${Else}
        StrCpy $scr "$SYSDIR\Orrelin.scr"
    ${EndIf}
FunctionEnd

Function OpenScreenSaverSettings
    ; What Install in the file's context menu runs.
    Exec '"$SYSDIR\rundll32.exe" desk.cpl,InstallScreenSaver $scr'
FunctionEnd

Section "Orrelin"
    ; A file that cannot be written is skipped and reported here, not with a retry box.
    SetOverwrite try
    ClearErrors
    SetOutPath "$SYSDIR"
    File "/oname=Orrelin.scr" "${SCR}"
    ${If} ${Errors}
        MessageBox MB_OK|MB_ICONSTOP "Setup could not write Orrelin.scr into the system folder \
            ($SYSDIR).$\r$\n$\r$\nWriting there needs administrator rights: run the setup \
            program as an administrator. If Orrelin is running, end it first." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    SetOutPath "$INSTDIR"
    ClearErrors
    WriteUninstaller "$INSTDIR\Uninstall.exe"
    ${If} ${Errors}
        Delete "$SYSDIR\Orrelin.scr"
        MessageBox MB_OK|MB_ICONSTOP "Setup could not write its uninstaller into $INSTDIR." \
            /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Orrelin"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$scr,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KB: the saver and the uninstaller.
    ${GetSize} "$SYSDIR" "/M=Orrelin.scr /S=0K /G=0" $0 $1 $2
    ${GetSize} "$INSTDIR" "/S=0K /G=0" $1 $2 $3
    IntOp $0 $0 + $1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
    ClearErrors
    Delete "$SYSDIR\Orrelin.scr"
    ${If} ${FileExists} "$SYSDIR\Orrelin.scr"
        MessageBox MB_OK|MB_ICONSTOP "Orrelin.scr could not be removed from $SYSDIR: it may be \
            running, or removing it needs administrator rights. Nothing was removed." /SD IDOK
        SetErrorLevel 2
        Quit
    ${EndIf}
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
    Delete "$INSTDIR\Uninstall.exe"
    RMDir "$INSTDIR"
    MessageBox MB_YESNO|MB_ICONQUESTION "Remove your Orrelin settings as well?" /SD IDNO \
        IDNO keep
    DeleteRegKey HKCU "${SETTINGS_KEY}"
    DeleteRegKey /ifempty HKCU "Software\Tessaline"
    keep:
SectionEnd
