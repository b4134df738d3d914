# Sourced by scripts/build-windows and scripts/test-windows: which DLLs a Windows program needs,
# read from the import tables with mingw's objdump, and whether a folder brings them all.

# Part of every 64-bit Windows 10 and later, which Qt 6 requires; api-ms-win-* are API sets,
# resolved by Windows itself. Lower case: Windows matches DLL names without case. Without .dll,
# which the printer spooler's winspool.drv does not end in.
WINDOWS_SYSTEM_DLLS=(advapi32 authz bcrypt comctl32 comdlg32 crypt32 d3d9 d3d11 d3d12 dwmapi
    dwrite dxgi gdi32 imm32 kernel32 mpr msvcrt netapi32 ntdll ole32 oleaut32 secur32 setupapi
    shcore shell32 shlwapi user32 userenv uxtheme version winmm winspool.drv ws2_32 wtsapi32)

# The DLL names in the import table of $1, one a line, as spelled there.
dll_imports() {
    x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
}

windows_system_dll() {
    local name="${1,,}" system
    name="${name%.dll}"
    [[ "$name" == api-ms-win-* ]] && return 0
    for system in "${WINDOWS_SYSTEM_DLLS[@]}"; do
        [ "$name" = "$system" ] && return 0
    done
    return 1
}

# Every .exe and .dll under the folder $1 imports only DLLs at its top, where Windows looks first
# for an application's DLLs (plugins' included), or DLLs of Windows itself. Names what is missing.
check_windows_dlls() {
    local folder="$1" file dll missing=0 files=0
    declare -A shipped=()
    for file in "$folder"/*.dll; do
        [ -e "$file" ] || continue
        dll="$(basename "$file")"
        shipped["${dll,,}"]=1
    done
    while IFS= read -r -d '' file; do
        files=$((files + 1))
        while IFS= read -r dll; do
            [ -n "${shipped[${dll,,}]:-}" ] && continue
            windows_system_dll "$dll" && continue
            echo "${file#"$folder"/} needs $dll, which is neither shipped nor part of Windows" >&2
            missing=$((missing + 1))
        done < <(dll_imports "$file")
    done < <(find "$folder" -type f \( -iname '*.exe' -o -iname '*.dll' \) -print0)
    [ "$files" -gt 0 ] || { echo "no .exe or .dll in $folder" >&2; return 1; }
    [ "$missing" -eq 0 ] || return 1
    echo "DLLs: all that the $files programs and libraries in $folder import are shipped or part of Windows"
}
