# Stands in for the application's folder picker: the endurance run puts a stand-in PowerShell on PATH.
