set pagination off
set print pretty off
set print address off
break StopHere
run
up
print empty
print flag
print number
print count
print name
print no_text
print wide
print unknown
print sequence
print dictionary
print raw
print short_raw
print cell
print label
print table
print *table.columns
print *ansi_guts
print *sequence_guts
set print max-depth 1
print sequence
set print max-depth 20
set print elements 2
print sequence
print name
print table
print *table.columns
print dictionary
kill
