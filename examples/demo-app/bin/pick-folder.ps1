# Folder picker of the demo application. Tivara Kelm runs it for the page function browseFolder:
#   powershell -STA -NoProfile -ExecutionPolicy Bypass -File pick-folder.ps1 -Title <title> -Start <folder>
# It writes the chosen folder to standard output as UTF-8 and ends with status 0; on cancel it
# writes nothing and still ends with 0. Any other status makes the shell show its own built-in
# folder dialog instead, which is what we want when Windows Forms cannot be loaded.
# Saved as UTF-8 with a byte-order mark: Windows PowerShell 5.1 reads a script without one in
# the ANSI code page, which would garble the Greek texts.
param(
    [string]$Title = '',
    [string]$Start = ''
)

$ErrorActionPreference = 'Stop'
try {
    [Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false
    Add-Type -AssemblyName System.Windows.Forms
    [System.Windows.Forms.Application]::EnableVisualStyles()

    $dialog = New-Object System.Windows.Forms.FolderBrowserDialog
    $dialog.Description = $Title
    $dialog.ShowNewFolderButton = $true
    try { $dialog.UseDescriptionForTitle = $true } catch { }  # newer .NET only
    if ($Start -ne '' -and (Test-Path -LiteralPath $Start -PathType Container)) {
        $dialog.SelectedPath = $Start
    }

    # A hidden topmost form as owner, so the dialog opens in front of the shell's window.
    $owner = New-Object System.Windows.Forms.Form
    $owner.TopMost = $true
    $owner.ShowInTaskbar = $false
    try {
        if ($dialog.ShowDialog($owner) -eq [System.Windows.Forms.DialogResult]::OK) {
            [Console]::Out.Write($dialog.SelectedPath)
        }
    } finally {
        $owner.Dispose()
        $dialog.Dispose()
    }
} catch {
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 1
}
exit 0
