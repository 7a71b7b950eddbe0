# Stands in for the application's image picker: the endurance run puts a stand-in PowerShell on PATH.
