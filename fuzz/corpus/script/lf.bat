start a
rename a b
