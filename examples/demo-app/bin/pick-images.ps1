# Image picker of the demo application. Tivara Kelm runs it for the page function pickImages:
#   powershell -STA -NoProfile -ExecutionPolicy Bypass -File pick-images.ps1
#              -Title <title> -OutFile <file> -Start <folder> -Owner <window handle in decimal, 0 = none>
# The chosen files are written to the output file as a JSON array of strings in UTF-8 without a
# byte-order mark. On cancel no file is written. The shell reads only the file: it keeps the
# photos of the kinds it accepts (.jpg, .jpeg, .png, .webp), whatever the filter below lets through.
# Saved as UTF-8 with a byte-order mark: Windows PowerShell 5.1 reads a script without one in
# the ANSI code page, which would garble the Greek texts.
param(
    [string]$Title = '',
    [string]$OutFile = '',
    [string]$Start = '',
    [string]$Owner = '0'
)

$ErrorActionPreference = 'Stop'
try {
    Add-Type -AssemblyName System.Windows.Forms
    [System.Windows.Forms.Application]::EnableVisualStyles()
    if (-not ('KelmOwnerWindow' -as [type])) {
        Add-Type -ReferencedAssemblies System.Windows.Forms -TypeDefinition @'
public sealed class KelmOwnerWindow : System.Windows.Forms.IWin32Window {
    private readonly System.IntPtr handle;
    public KelmOwnerWindow(long value) { handle = new System.IntPtr(value); }
    public System.IntPtr Handle { get { return handle; } }
}
'@
    }

    $dialog = New-Object System.Windows.Forms.OpenFileDialog
    $dialog.Title = $Title
    $dialog.Multiselect = $true
    $dialog.CheckFileExists = $true
    $dialog.Filter = 'Φωτογραφίες (*.jpg, *.jpeg, *.png, *.webp)|*.jpg;*.jpeg;*.png;*.webp|Όλα τα αρχεία (*.*)|*.*'
    if ($Start -ne '' -and (Test-Path -LiteralPath $Start -PathType Container)) {
        $dialog.InitialDirectory = $Start
    }

    # The shell's main window owns the dialog, so the dialog stays in front of it and modal to it.
    $handle = [long]0
    [void][long]::TryParse($Owner, [ref]$handle)
    try {
        if ($handle -ne 0) {
            $result = $dialog.ShowDialog((New-Object KelmOwnerWindow $handle))
        } else {
            $result = $dialog.ShowDialog()
        }
        if ($result -eq [System.Windows.Forms.DialogResult]::OK -and $OutFile -ne '') {
            $json = ConvertTo-Json -InputObject @($dialog.FileNames) -Compress
            [System.IO.File]::WriteAllText($OutFile, $json, (New-Object System.Text.UTF8Encoding $false))
        }
    } finally {
        $dialog.Dispose()
    }
} catch {
    [Console]::Error.WriteLine($_.Exception.Message)
    exit 1
}
exit 0
