@echo off
rem Runs one node of a Spitfire BBS with the FrontDoor mailer on Windows,
rem the DOS programs in DOSBox for Windows, and records every call with
rem vornakel so that the mailer knows who called last.
rem
rem   usage: node.cmd NODE
rem
rem The node goes round this loop until its mailer ends with an errorlevel
rem other than 0 (the sysop shut it down):
rem
rem   1. the mailer waits for a call and ends with errorlevel 0 when a caller
rem      wants the BBS;
rem   2. the BBS runs the session and leaves SFDOORS.DAT in the node's root
rem      directory (ROOT_DIRn in SFBBS.INI);
rem   3. vornakel /N:NODE writes that caller at the start of C:\FD\LASTCALL.FD.
rem
rem A call that vornakel could not record is told on the console, and the
rem node goes on. Start one window per node: start "Node 1" node.cmd 1
rem
rem Set before the script runs, or in it below:
rem   VORNAKEL_DRIVE_C  the folder that DOSBox mounts as drive C:, the BBS
rem                     tree (e.g. C:\BBS\C, holding SF\, FD\ and NODE1\)
rem   MAILER_COMMAND    a command that starts FrontDoor for the node given as
rem                     its one argument in DOSBox, and ends as FrontDoor did
rem   BBS_COMMAND       the same for Spitfire
rem   VORNAKEL          vornakel.exe; by default the one in SF\ of the BBS
rem                     tree, beside SFBBS.INI and VORNAKEL.LOG
setlocal

if "%~1"=="" (
  echo usage: node.cmd NODE 1>&2
  exit /b 2
)
set "NODE=%~1"
if not defined VORNAKEL_DRIVE_C (
  echo node.cmd: set VORNAKEL_DRIVE_C to the folder that DOSBox mounts as C: 1>&2
  exit /b 2
)
if not defined VORNAKEL set "VORNAKEL=%VORNAKEL_DRIVE_C%\SF\vornakel.exe"
if not defined MAILER_COMMAND (
  echo node.cmd: set MAILER_COMMAND to the command that starts FrontDoor 1>&2
  exit /b 2
)
if not defined BBS_COMMAND (
  echo node.cmd: set BBS_COMMAND to the command that starts Spitfire 1>&2
  exit /b 2
)
rem Missing pieces are named before the node takes a call.
if not exist "%VORNAKEL%" (
  echo node.cmd: no vornakel at %VORNAKEL% 1>&2
  exit /b 2
)
if not exist "%VORNAKEL_DRIVE_C%\FD\LASTCALL.FD" (
  echo node.cmd: no %VORNAKEL_DRIVE_C%\FD\LASTCALL.FD: start FrontDoor once to create it 1>&2
  exit /b 2
)

:call
call %MAILER_COMMAND% %NODE%
if errorlevel 1 goto stopped
call %BBS_COMMAND% %NODE%
"%VORNAKEL%" /N:%NODE%
if errorlevel 1 echo node.cmd: the call on node %NODE% was not recorded 1>&2
goto call

:stopped
echo node %NODE%: the mailer stopped
endlocal
exit /b 0
