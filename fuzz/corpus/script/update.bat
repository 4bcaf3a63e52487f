@echo off
taskkill /IM L.exe /F
ping 127.0.0.1 -n 1 > nul
del "/opt/g\updates.lst"
del "/opt/g\L.exe"
rename L.exe.New L.exe
start L.exe
del "Update.bat"
