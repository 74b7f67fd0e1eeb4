; The Windows installer, made by makensis from the Windows build (cmake/WindowsPackages.cmake
; passes these):
;   VERSION      the product version
;   BUNDLE       the built Quilven.vst3 folder
;   PRESETS      the folder of the factory preset files
;   PRESET_LIST  their names, one `${PRESET} "<file name>"` a line
;   OUTFILE      the installer to write
; Installs the VST3 bundle for every user where hosts look for it, %CommonProgramFiles%\VST3, the
; factory presets for the installing user where hosts list them, Documents\VST3 Presets\Harvell\
; Quilven, and registers an uninstaller in Windows' list of installed programs. Installing the
; bundle there needs administrator rights, as for every plug-in installed for all users.

; A 64-bit installer, like the plug-in: it runs only where the plug-in can.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "LogicLib.nsh"
!include "MUI2.nsh"
!include "FileFunc.nsh"

; Fixed for every version: Windows lists one Quilven, which a newer installer replaces.
!define APP_ID "{0212EF88-7D96-48B0-9EE8-BA7C66E4F975}"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define UNINSTALLER "Uninstall Quilven.exe"
; VST3 hosts list a plug-in's presets from the user's own folder (in the current user's context).
!define PRESET_FOLDER "$DOCUMENTS\VST3 Presets\Harvell\Quilven"

Name "Quilven ${VERSION}"
OutFile "${OUTFILE}"
; The uninstaller's folder; the bundle's place is fixed by the hosts.
InstallDir "$PROGRAMFILES64\Harvell\Quilven"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Quilven"
VIAddVersionKey "CompanyName" "Harvell"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "Quilven ${VERSION} VST3 plug-in installer"
VIAddVersionKey "LegalCopyright" "Harvell"

!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!macro RequireAdministrator
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 != "admin"
    MessageBox MB_ICONSTOP "Administrator rights are needed to install Quilven for all users." /SD IDOK
    SetErrorLevel 740 ; ERROR_ELEVATION_REQUIRED
    Quit
  ${EndIf}
  ; The 64-bit view of the registry and of Program Files, where 64-bit hosts look.
  SetRegView 64
  SetShellVarContext all
!macroend

!macro InstallPreset NAME
  File "${PRESETS}\${NAME}"
!macroend

; By name, so that presets the user saved beside the factory ones stay.
!macro RemovePreset NAME
  Delete "${PRESET_FOLDER}\${NAME}"
!macroend

Function .onInit
  !insertmacro RequireAdministrator
FunctionEnd

Function un.onInit
  !insertmacro RequireAdministrator
FunctionEnd

Section "Quilven VST3"
  SetOutPath "$COMMONFILES64\VST3"
  ; A bundle left by an older version may hold files this one no longer has, and the old
  ; single-file layout used the bundle's name for the library itself.
  RMDir /r "$COMMONFILES64\VST3\Quilven.vst3"
  Delete "$COMMONFILES64\VST3\Quilven.vst3"
  File /r "${BUNDLE}"

  SetShellVarContext current
  SetOutPath "${PRESET_FOLDER}"
  !define PRESET "!insertmacro InstallPreset"
  !include "${PRESET_LIST}"
  !undef PRESET
  SetShellVarContext all

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quilven"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Harvell"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$COMMONFILES64\VST3\Quilven.vst3"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$COMMONFILES64\VST3\Quilven.vst3" "/S=0K" $0 $1 $2
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Section "Uninstall"
  RMDir /r "$COMMONFILES64\VST3\Quilven.vst3"
  SetShellVarContext current
  !define PRESET "!insertmacro RemovePreset"
  !include "${PRESET_LIST}"
  !undef PRESET
  ; The folders go once nothing else is in them.
  RMDir "${PRESET_FOLDER}"
  RMDir "${PRESET_FOLDER}\.."
  SetShellVarContext all
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  ; The maker's folder goes too once nothing else of the maker's is in it.
  RMDir "$INSTDIR\.."
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
