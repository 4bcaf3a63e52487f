taskkill /IM a /F
rename a.New a
start a
