# The machine-wide key tree and the program's uninstall entry in it, shared by the maintainer
# scripts. The file is the text of a Windows registry export (UTF-8, CRLF line breaks); Tikoš
# itself writes only "DisplayVersion" into the entry, and only when the entry exists and the file
# may be written.
#
# Every user's Tikoš must be able to write the file. The program replaces the file atomically
# (a new file in the same folder, then a rename), so the folder must be writable as well as the
# file: the folder gets mode 0777 and the file 0666 (kept by the program on each replacement).
# A group would need every user added to it by hand before their Tikoš could keep its version.
# The folder holds nothing but this file. Since any user may put anything there, these scripts,
# running as root, never follow a link in it and never write a file in place: they read only a
# regular file and replace it by a rename.

TIKOS_REG='@TIKOS_MACHINE_REGISTRY@'
TIKOS_REG_DIR=$(dirname "$TIKOS_REG")
TIKOS_REG_KEY='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{@TIKOS_UNINSTALL_ID@}_is1'
# Whether the folder is the program's own, to be opened to every user and removed with it.
TIKOS_REG_OWN_DIR='@TIKOS_REG_OWN_DIR@'

# The file's text without the uninstall entry (the key and any key below it), on stdout.
tikos_reg_without_entry() {
  if [ -f "$TIKOS_REG" ] && [ ! -L "$TIKOS_REG" ]; then
    TIKOS_REG_KEY="$TIKOS_REG_KEY" awk '
      BEGIN { key = tolower(ENVIRON["TIKOS_REG_KEY"]); skip = 0 }
      {
        line = $0
        sub(/\r$/, "", line)
        if (substr(line, 1, 1) == "[") {
          name = tolower(substr(line, 2, length(line) - 2))
          skip = (name == key || index(name, key "\\") == 1)
        }
        if (!skip) print
      }' "$TIKOS_REG"
  fi
}

# Replaces the file with the text on stdin: a new file beside it, then a rename, so a link put in
# its place is replaced, not followed.
tikos_reg_replace() {
  tmp=$(mktemp "$TIKOS_REG_DIR/.machine.reg.XXXXXX")
  cat >"$tmp"
  chmod 0666 "$tmp"
  mv -f "$tmp" "$TIKOS_REG"
}

tikos_reg_add_entry() {
  mkdir -p "$TIKOS_REG_DIR"
  if [ "$TIKOS_REG_OWN_DIR" = yes ]; then
    chown root:root "$TIKOS_REG_DIR"
    chmod 0777 "$TIKOS_REG_DIR"
  fi
  rest=$(tikos_reg_without_entry)
  {
    if printf '%s' "$rest" | head -n 1 | grep -q '^Windows Registry Editor'; then
      printf '%s\n' "$rest" | sed '/^\r\?$/{$d}'
    else
      printf 'Windows Registry Editor Version 5.00\r\n'
    fi
    printf '\r\n[%s]\r\n' "$TIKOS_REG_KEY"
    printf '"DisplayName"="%s"\r\n' '@TIKOS_PKG_DISPLAY_NAME@'
    printf '"DisplayVersion"="%s"\r\n' '@TIKOS_VERSION_TEXT@'
    printf '"Publisher"="%s"\r\n' '@TIKOS_PKG_PUBLISHER@'
  } | tikos_reg_replace
}

# Removes the entry; a file left with no value at all goes, and so does the program's own folder.
tikos_reg_remove_entry() {
  if [ -L "$TIKOS_REG" ]; then
    rm -f "$TIKOS_REG"
  elif [ -f "$TIKOS_REG" ]; then
    rest=$(tikos_reg_without_entry)
    if printf '%s\n' "$rest" | grep -q '^["@]'; then
      printf '%s\n' "$rest" | tikos_reg_replace
    else
      rm -f "$TIKOS_REG"
    fi
  fi
  if [ "$TIKOS_REG_OWN_DIR" = yes ] && [ -d "$TIKOS_REG_DIR" ]; then
    # Leftover temporary files of a program killed while saving.
    find "$TIKOS_REG_DIR" -maxdepth 1 -name '.machine.reg.*' -type f -delete 2>/dev/null || true
    rmdir "$TIKOS_REG_DIR" 2>/dev/null || true
  fi
}
