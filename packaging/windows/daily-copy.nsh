; The daily copy: the installer's page "Napi másolat készítése" (on by default; silently
; /NAPIMASOLAT=0 or 1), the Task Scheduler task that runs the console program as SYSTEM every day
; at 12:30 (and at the next start when the PC was off then), and bekapcsolva in
; %ProgramData%\Zelmora\napi-masolat.ini. The uninstaller deletes the task, and the settings
; file when it holds no setting of the user's. The task comes from an XML definition
; (schtasks /Create /XML), which Wine's schtasks also takes.
!include nsDialogs.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh

!define ZELMORA_DAILY_TASK "Zelmora napi másolat"

LangString ZelmoraDailyTitle 1038 "Napi másolat"
LangString ZelmoraDailyTitle 1033 "Daily copy"
LangString ZelmoraDailySubtitle 1038 "Másolat a zelmora adatbázisról minden nap"
LangString ZelmoraDailySubtitle 1033 "A copy of the zelmora database every day"
LangString ZelmoraDailyCheckbox 1038 "Napi másolat készítése"
LangString ZelmoraDailyCheckbox 1033 "Make a daily copy"
LangString ZelmoraDailyExplanation 1038 "A Feladatütemező minden nap 12:30-kor (ha a gép akkor ki volt kapcsolva, a következő indításkor) másolatot készít a zelmora adatbázisról. A másolathoz a program egy csak olvasni tudó fiókot (zelmora_masolat) állít be, amikor legközelebb létrehozza az adatbázist vagy beállítja a fiókot."
LangString ZelmoraDailyExplanation 1033 "Task Scheduler makes a copy of the zelmora database every day at 12:30 (or at the next start if the PC was off then). For the copy the program sets up a read-only account (zelmora_masolat) the next time it creates the database or sets up the account."
LangString ZelmoraDailyTaskFailed 1038 "A napi másolat feladatát nem sikerült beállítani (schtasks: $R3)."
LangString ZelmoraDailyTaskFailed 1033 "The daily copy's task could not be set up (schtasks: $R3)."

Var ZelmoraDaily
Var ZelmoraDailyBox
Var ZelmoraDailyHome  ; %ProgramData%\Zelmora

; "1" unless /NAPIMASOLAT=0 was given (or the page's box was cleared).
Function ZelmoraDailyChoice
  StrCmp $ZelmoraDaily "" 0 chosen
  StrCpy $ZelmoraDaily "1"
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NAPIMASOLAT=" $R1
  IfErrors chosen
  StrCmp $R1 "0" 0 chosen
  StrCpy $ZelmoraDaily "0"
chosen:
FunctionEnd

Function ZelmoraDailyPage
  Call ZelmoraDailyChoice
  !insertmacro MUI_HEADER_TEXT "$(ZelmoraDailyTitle)" "$(ZelmoraDailySubtitle)"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckbox} 0 0 100% 12u "$(ZelmoraDailyCheckbox)"
  Pop $ZelmoraDailyBox
  ${If} $ZelmoraDaily == "1"
    ${NSD_Check} $ZelmoraDailyBox
  ${EndIf}
  ${NSD_CreateLabel} 0 20u 100% 60u "$(ZelmoraDailyExplanation)"
  Pop $0
  nsDialogs::Show
FunctionEnd

Function ZelmoraDailyPageLeave
  ${NSD_GetState} $ZelmoraDailyBox $0
  ${If} $0 == ${BST_CHECKED}
    StrCpy $ZelmoraDaily "1"
  ${Else}
    StrCpy $ZelmoraDaily "0"
  ${EndIf}
FunctionEnd

; Text for the task's XML: & and < escaped.
!macro ZelmoraXmlText out text
  ${WordReplace} `${text}` "&" "&amp;" "+" ${out}
  ${WordReplace} ${out} "<" "&lt;" "+" ${out}
!macroend

; The task's definition in UTF-16 with its mark, as schtasks reads it, then the task.
Function ZelmoraDailyTask
  InitPluginsDir
  !insertmacro ZelmoraXmlText $R4 "$INSTDIR\zelmora-setup-console.exe"
  !insertmacro ZelmoraXmlText $R5 `${ZELMORA_DAILY_ARGUMENTS}`
  FileOpen $R2 "$PLUGINSDIR\napi-masolat.xml" w
  FileWriteWord $R2 0xFEFF
  FileWriteUTF16LE $R2 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $R2 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $R2 '  <RegistrationInfo><Description>${ZELMORA_DAILY_TASK}: "$R4" $R5</Description></RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $R2 '  <Triggers><CalendarTrigger><StartBoundary>2000-01-01T12:30:00</StartBoundary><Enabled>true</Enabled>'
  FileWriteUTF16LE $R2 '<ScheduleByDay><DaysInterval>1</DaysInterval></ScheduleByDay></CalendarTrigger></Triggers>$\r$\n'
  FileWriteUTF16LE $R2 '  <Principals><Principal id="Author"><UserId>S-1-5-18</UserId><RunLevel>HighestAvailable</RunLevel></Principal></Principals>$\r$\n'
  FileWriteUTF16LE $R2 '  <Settings><MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy><DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>'
  FileWriteUTF16LE $R2 '<StopIfGoingOnBatteries>false</StopIfGoingOnBatteries><StartWhenAvailable>true</StartWhenAvailable>'
  FileWriteUTF16LE $R2 '<ExecutionTimeLimit>PT2H</ExecutionTimeLimit><Enabled>true</Enabled></Settings>$\r$\n'
  FileWriteUTF16LE $R2 '  <Actions Context="Author"><Exec><Command>"$R4"</Command><Arguments>$R5</Arguments></Exec></Actions>$\r$\n'
  FileWriteUTF16LE $R2 '</Task>$\r$\n'
  FileClose $R2
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /XML "$PLUGINSDIR\napi-masolat.xml" /TN "${ZELMORA_DAILY_TASK}" /F'
  Pop $R3
  StrCmp $R3 "0" +2
  DetailPrint "$(ZelmoraDailyTaskFailed)"
  Delete "$PLUGINSDIR\napi-masolat.xml"
FunctionEnd

Function ZelmoraDailyInstall
  Call ZelmoraDailyChoice
  ReadEnvStr $ZelmoraDailyHome PROGRAMDATA
  StrCpy $ZelmoraDailyHome "$ZelmoraDailyHome\Zelmora"
  CreateDirectory "$ZelmoraDailyHome"
  ${If} $ZelmoraDaily == "1"
    WriteINIStr "$ZelmoraDailyHome\napi-masolat.ini" napi bekapcsolva true
    Call ZelmoraDailyTask
  ${Else}
    WriteINIStr "$ZelmoraDailyHome\napi-masolat.ini" napi bekapcsolva false
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${ZELMORA_DAILY_TASK}" /F'
    Pop $R3
  ${EndIf}
FunctionEnd

; The account's file (zelmora-masolat.cnf), the copies and the last copy's status stay, as does
; a settings file with the user's folder or count: an upgrade runs this uninstaller first.
Function un.ZelmoraDailyUninstall
  nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "${ZELMORA_DAILY_TASK}" /F'
  Pop $R3
  ReadEnvStr $R0 PROGRAMDATA
  ReadINIStr $R1 "$R0\Zelmora\napi-masolat.ini" napi mappa
  ReadINIStr $R2 "$R0\Zelmora\napi-masolat.ini" napi megtart
  StrCmp "$R1$R2" "" 0 +2
  Delete "$R0\Zelmora\napi-masolat.ini"
  RMDir "$R0\Zelmora"
FunctionEnd
