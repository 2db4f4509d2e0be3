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
rem   3. vornakel /N:NODE writes that caller at the start of LASTCALL.FD in
rem      FD_DIR (SFBBS.INI, section VORN_AKEL);
rem   4. vornakel-callers makes the last-callers bulletin anew from
rem      VORNAKEL.LOG and its rotated copies, when it is there.
rem
rem A call that vornakel could not record, or a bulletin that could not be
rem made, is told on the console, and the node goes on. Start one window per
rem node: start "Node 1" node.cmd 1
rem
rem Set before the script runs, or in it below:
rem   VORNAKEL_DRIVE_C  the folder that DOSBox mounts as drive C:, the BBS
rem                     tree (e.g. C:\BBS\C, holding SF\, FD\ and NODE1\)
rem   MAILER_COMMAND    a command that starts FrontDoor for the node given as
rem                     its one argument in DOSBox, and ends as FrontDoor did
rem   BBS_COMMAND       the same for Spitfire
rem   VORNAKEL          vornakel.exe; by default the one in SF\ of the BBS
rem                     tree, beside SFBBS.INI and VORNAKEL.LOG
rem   VORNAKEL_INI      vornakel-ini.exe, which reads FD_DIR from SFBBS.INI;
rem                     by default the one beside vornakel.exe, else the one
rem                     on PATH
rem   VORNAKEL_CALLERS  vornakel-callers.exe, found as vornakel-ini.exe is;
rem                     without one there is no bulletin
rem   BULLETIN          the bulletin's DOS path, in a folder that exists
rem                     (default C:\SF\DISPLAY\LASTCALL.ANS)
rem   BULLETIN_CALLS    how many callers it lists (default 10)
rem
rem Values are used outside parenthesised blocks, so folders such as
rem "Program Files (x86)" may hold the programs.
setlocal

if "%~1"=="" goto usage
set "NODE=%~1"
if not defined VORNAKEL_DRIVE_C goto no_drive
if not defined VORNAKEL set "VORNAKEL=%VORNAKEL_DRIVE_C%\SF\vornakel.exe"
if not defined MAILER_COMMAND goto no_mailer
if not defined BBS_COMMAND goto no_bbs
rem Missing pieces are named before the node takes a call.
if not exist "%VORNAKEL%" goto no_vornakel
for %%P in ("%VORNAKEL%") do set "PROGRAM_FOLDER=%%~dpP"
if not defined VORNAKEL_INI if exist "%PROGRAM_FOLDER%vornakel-ini.exe" set "VORNAKEL_INI=%PROGRAM_FOLDER%vornakel-ini.exe"
if not defined VORNAKEL_INI for %%P in (vornakel-ini.exe) do set "VORNAKEL_INI=%%~$PATH:P"
if not defined VORNAKEL_INI goto no_ini
if not defined VORNAKEL_CALLERS if exist "%PROGRAM_FOLDER%vornakel-callers.exe" set "VORNAKEL_CALLERS=%PROGRAM_FOLDER%vornakel-callers.exe"
if not defined VORNAKEL_CALLERS for %%P in (vornakel-callers.exe) do set "VORNAKEL_CALLERS=%%~$PATH:P"
if not defined BULLETIN set "BULLETIN=C:\SF\DISPLAY\LASTCALL.ANS"
if not defined BULLETIN_CALLS set "BULLETIN_CALLS=10"

rem The companion programs take C:\... through VORNAKEL_DRIVE_C, as the DOS
rem programs do, so the folder of vornakel.exe is given to them as a DOS
rem path when it lies in the BBS tree.
for %%D in ("%VORNAKEL_DRIVE_C%\.") do set "DRIVE_C_FOLDER=%%~fD"
set "SF=%PROGRAM_FOLDER%"
call set "BELOW_DRIVE_C=%%PROGRAM_FOLDER:*%DRIVE_C_FOLDER%\=%%"
if not "%BELOW_DRIVE_C%"=="%PROGRAM_FOLDER%" set "SF=C:\%BELOW_DRIVE_C%"

rem LASTCALL.FD in FD_DIR, drive X: being the folder VORNAKEL_DRIVE_X names
rem (when set), as vornakel finds it.
set "FD_DIR="
for /f "delims=" %%V in ('call "%VORNAKEL_INI%" get "%SF%SFBBS.INI" VORN_AKEL FD_DIR') do set "FD_DIR=%%V"
if not defined FD_DIR goto no_fd_dir
set "LASTCALL=%FD_DIR%"
if "%FD_DIR:~1,1%"==":" call :on_mapped_drive
if not "%LASTCALL:~-1%"=="\" set "LASTCALL=%LASTCALL%\"
set "LASTCALL=%LASTCALL%LASTCALL.FD"
if not exist "%LASTCALL%" goto no_lastcall

:call
call %MAILER_COMMAND% %NODE%
if errorlevel 1 goto stopped
call %BBS_COMMAND% %NODE%
"%VORNAKEL%" /N:%NODE%
if errorlevel 1 goto not_recorded
if defined VORNAKEL_CALLERS call :refresh_bulletin
goto call

:not_recorded
>&2 echo node.cmd: the call on node %NODE% was not recorded
goto call

:stopped
echo node %NODE%: the mailer stopped
endlocal
exit /b 0

rem The bulletin made anew; one that cannot be made does not stop the node.
:refresh_bulletin
"%VORNAKEL_CALLERS%" --rotated --format ansi --limit %BULLETIN_CALLS% --output "%BULLETIN%" "%SF%VORNAKEL.LOG"
if errorlevel 1 goto bulletin_not_made
goto :eof
:bulletin_not_made
>&2 echo node.cmd: node %NODE%: the bulletin %BULLETIN% was not made
goto :eof

rem LASTCALL with its drive X: put in the folder of VORNAKEL_DRIVE_X, if set;
rem C:FD, as C:\FD, from the drive's root.
:on_mapped_drive
setlocal EnableDelayedExpansion
set "DRIVE_FOLDER=!VORNAKEL_DRIVE_%FD_DIR:~0,1%!"
endlocal & set "DRIVE_FOLDER=%DRIVE_FOLDER%"
if not defined DRIVE_FOLDER goto :eof
for %%D in ("%DRIVE_FOLDER%\.") do set "DRIVE_FOLDER=%%~fD"
set "BELOW_DRIVE=%FD_DIR:~2%"
if not "%BELOW_DRIVE:~0,1%"=="\" set "BELOW_DRIVE=\%BELOW_DRIVE%"
set "LASTCALL=%DRIVE_FOLDER%%BELOW_DRIVE%"
goto :eof

:usage
>&2 echo usage: node.cmd NODE
exit /b 2
:no_drive
>&2 echo node.cmd: set VORNAKEL_DRIVE_C to the folder that DOSBox mounts as C:
exit /b 2
:no_mailer
>&2 echo node.cmd: set MAILER_COMMAND to the command that starts FrontDoor
exit /b 2
:no_bbs
>&2 echo node.cmd: set BBS_COMMAND to the command that starts Spitfire
exit /b 2
:no_vornakel
>&2 echo node.cmd: no vornakel at %VORNAKEL%
exit /b 2
:no_ini
>&2 echo node.cmd: no vornakel-ini.exe beside %VORNAKEL% or on PATH: set VORNAKEL_INI
exit /b 2
:no_fd_dir
>&2 echo node.cmd: no FD_DIR in [VORN_AKEL] of %SF%SFBBS.INI
exit /b 2
:no_lastcall
>&2 echo node.cmd: no %LASTCALL% (FD_DIR=%FD_DIR%): start FrontDoor once to create it
exit /b 2
