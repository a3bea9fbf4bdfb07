; The installer of the MT Q2718 soft front panel for Windows test stations. Built by
; scripts/package-windows, which defines VERSION, BIN (the build's bin folder), SRC (the
; repository), STAGE (README.txt and LICENSE.txt with Windows line ends) and OUTFILE.
;
; setup.exe            asks, as Windows installers do
; setup.exe /S         installs silently (the panel, its driver and its guide)
; setup.exe /S /SIMULATED   silently, with the simulated instrument as well
;
; A station has its vendor's VISA (VISA32.DLL in the system folder), so the simulated VISA
; is an optional component, off by default. It goes into a folder of its own beside a copy
; of the program: Windows loads a DLL from the program's own folder first, so that copy
; finds the simulated visa32.dll and the installed program keeps the vendor's.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "Sections.nsh"

!define PRODUCT "MT Q2718 Soft Front Panel"
!define PUBLISHER "The MT Q2718 soft front panel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\MTQ2718SoftFrontPanel"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"
!define SIM_FOLDER "$INSTDIR\Simulated instrument"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES\${PRODUCT}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!define MUI_ICON "${SRC}\sfp\res\sfp_icon.ico"
!define MUI_UNICON "${SRC}\sfp\res\sfp_icon.ico"
!insertmacro MUI_PAGE_LICENSE "${SRC}\LICENSE"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "Soft Front Panel" SecPanel
    SectionIn RO
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File "${BIN}\mtq2718sfp.exe"
    File "${BIN}\mtq2718_32.dll"
    File "${BIN}\mtq2718.hlp"
    File "${STAGE}\README.txt"
    File "${STAGE}\LICENSE.txt"
    ; The operator's guide as pages a browser opens (the program opens mtq2718.hlp itself).
    SetOutPath "$INSTDIR\Guide"
    File "${SRC}\sfp\res\help\*.html"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\mtq2718sfp.exe"
    CreateShortcut "${MENU_FOLDER}\Operator's Guide.lnk" "$INSTDIR\Guide\index.html"
    CreateShortcut "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"

    ; Add/Remove Programs.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mtq2718sfp.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section /o "Simulated instrument" SecSimulated
    SetShellVarContext all
    SetOutPath "${SIM_FOLDER}"
    File "${BIN}\mtq2718sfp.exe"
    File "${BIN}\mtq2718_32.dll"
    File "${BIN}\mtq2718.hlp"
    File "${BIN}\visa32.dll"
    File "${BIN}\mtq2718-sim.exe"
    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\${PRODUCT} (simulated instrument).lnk" \
        "${SIM_FOLDER}\mtq2718sfp.exe" "" "" "" SW_SHOWNORMAL "" \
        "The panel on a simulated MT Q2718, without hardware"
SectionEnd

Section "-size"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    IntFmt $0 "0x%08X" $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

LangString DESC_Panel ${LANG_ENGLISH} "The panel, the instrument driver (mtq2718_32.dll) and the operator's guide. It uses the station's VISA."
LangString DESC_Simulated ${LANG_ENGLISH} "A copy of the panel beside a simulated VISA and digitizer, for trying it without hardware. Not needed on a station with an MT Q2718."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPanel} $(DESC_Panel)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecSimulated} $(DESC_Simulated)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
    ; /SIMULATED selects the simulated instrument, for silent installs.
    ${GetParameters} $0
    ClearErrors
    ${GetOptions} $0 "/SIMULATED" $1
    ${IfNot} ${Errors}
        !insertmacro SelectSection ${SecSimulated}
    ${EndIf}
FunctionEnd

Section "Uninstall"
    SetShellVarContext all
    ; Only what the installer put there: files an operator saved beside the program stay.
    Delete "${SIM_FOLDER}\mtq2718sfp.exe"
    Delete "${SIM_FOLDER}\mtq2718_32.dll"
    Delete "${SIM_FOLDER}\mtq2718.hlp"
    Delete "${SIM_FOLDER}\visa32.dll"
    Delete "${SIM_FOLDER}\mtq2718-sim.exe"
    RMDir "${SIM_FOLDER}"
    Delete "$INSTDIR\Guide\*.html"
    RMDir "$INSTDIR\Guide"
    Delete "$INSTDIR\mtq2718sfp.exe"
    Delete "$INSTDIR\mtq2718_32.dll"
    Delete "$INSTDIR\mtq2718.hlp"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
    Delete "${MENU_FOLDER}\${PRODUCT} (simulated instrument).lnk"
    Delete "${MENU_FOLDER}\Operator's Guide.lnk"
    Delete "${MENU_FOLDER}\Uninstall ${PRODUCT}.lnk"
    RMDir "${MENU_FOLDER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
