# shellcheck shell=sh
# The machine-wide key tree and the program's uninstall entry in it, shared by the maintainer
# scripts. The file is the text of a Windows registry export (UTF-8, CRLF line breaks); Tikoš
# itself writes only "DisplayVersion" into the entry, and only when the entry exists and the file
# may be written by the user running it.
#
# Only root writes here: the folder is root's with mode 0755 and the file root's with 0644. Every
# user's Tikoš can read the entry, and skips writing its version in silence, as it does for any
# key it has no right to write. An older package left the folder open to every user; the first
# thing done here is to close it again, so that from then on nobody but root can put anything in
# it, and only then is anything in it looked at. Everything in it but a regular file of root's
# with one link at the file's name (symbolic links, FIFOs, folders, users' files) is thrown away,
# never read nor followed. Nothing found there stops the scripts: what cannot be removed is
# named on stderr and passed over.

TIKOS_REG='@TIKOS_MACHINE_REGISTRY@'
TIKOS_REG_DIR=$(dirname "$TIKOS_REG")
TIKOS_REG_KEY='HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{@TIKOS_UNINSTALL_ID@}_is1'
# Whether the folder is the program's own, to be made root's and removed with the package.
TIKOS_REG_OWN_DIR='@TIKOS_REG_OWN_DIR@'

# Makes the folder root's and closed to others (the program's own), or says whether a folder that
# is not ours is safe to work in: 0 when only root can change what lies in it.
tikos_reg_secure_dir() {
  if [ "$TIKOS_REG_OWN_DIR" = yes ]; then
    if [ -L "$TIKOS_REG_DIR" ]; then
      rm -f "$TIKOS_REG_DIR"
    fi
    mkdir -p "$TIKOS_REG_DIR"
    chown root:root "$TIKOS_REG_DIR"
    chmod 0755 "$TIKOS_REG_DIR"
    # Whatever users left in it while it was open: their temporary files, links, FIFOs, folders.
    # Nobody but root can add or rename entries from here on, so each one looked at stays what
    # it was; the file itself is judged where it is used.
    for tikos_entry in "$TIKOS_REG_DIR"/* "$TIKOS_REG_DIR"/.[!.]* "$TIKOS_REG_DIR"/..?*; do
      if [ "$tikos_entry" != "$TIKOS_REG" ]; then
        tikos_reg_discard "$tikos_entry"
      fi
    done
    return 0
  fi
  [ -d "$TIKOS_REG_DIR" ] && [ ! -L "$TIKOS_REG_DIR" ] &&
    [ -n "$(find "$TIKOS_REG_DIR" -maxdepth 0 -user root ! -perm /022)" ]
}

# Removes an entry of any kind without following it: a link goes as a link, a folder with all
# it holds. A user's folder is made root's and closed first, so that its owner cannot go on
# filling it while it is emptied. What cannot be removed is named and passed over.
tikos_reg_discard() {
  if [ ! -e "$1" ] && [ ! -L "$1" ]; then
    return 0
  fi
  if [ -d "$1" ] && [ ! -L "$1" ]; then
    chown -h root:root "$1" 2>/dev/null || true
    chmod 0700 "$1" 2>/dev/null || true
  fi
  if ! rm -rf -- "$1" 2>/dev/null || [ -e "$1" ] || [ -L "$1" ]; then
    echo "tikos: $1 could not be removed" >&2
  fi
}

# Clears the file's name of whatever is not a trusted file. 0 when the name is then free or holds
# a trusted file. In a folder that is not ours a folder under the name is root's own doing: it is
# left alone, and nothing is written there.
tikos_reg_clear_name() {
  if [ ! -e "$TIKOS_REG" ] && [ ! -L "$TIKOS_REG" ]; then
    return 0
  fi
  if tikos_reg_trusted_file; then
    return 0
  fi
  if [ "$TIKOS_REG_OWN_DIR" != yes ] && [ -d "$TIKOS_REG" ] && [ ! -L "$TIKOS_REG" ]; then
    echo "tikos: $TIKOS_REG is a folder; it is left as it is" >&2
    return 1
  fi
  tikos_reg_discard "$TIKOS_REG"
  [ ! -e "$TIKOS_REG" ] && [ ! -L "$TIKOS_REG" ]
}

# Whether the file is one root may trust: a regular file of root's, one link, not a symbolic link.
tikos_reg_trusted_file() {
  [ -f "$TIKOS_REG" ] && [ ! -L "$TIKOS_REG" ] &&
    [ -n "$(find "$TIKOS_REG" -maxdepth 0 -type f -user root -links 1)" ]
}

# The file's text without the uninstall entry (the key and any key below it), on stdout.
tikos_reg_without_entry() {
  if tikos_reg_trusted_file; then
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

# Replaces the file with the text on stdin: a new file beside it, then a rename.
tikos_reg_replace() {
  tmp=$(mktemp "$TIKOS_REG_DIR/.machine.reg.XXXXXX")
  cat >"$tmp"
  chown root:root "$tmp"
  chmod 0644 "$tmp"
  # -T: never into a folder of that name.
  mv -fT "$tmp" "$TIKOS_REG"
}

tikos_reg_add_entry() {
  if ! tikos_reg_secure_dir; then
    echo "tikos: $TIKOS_REG_DIR may be changed by other users; no uninstall entry made" >&2
    return 0
  fi
  if ! tikos_reg_clear_name; then
    echo "tikos: no uninstall entry made" >&2
    return 0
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
  if ! tikos_reg_secure_dir; then
    return 0
  fi
  if tikos_reg_clear_name && tikos_reg_trusted_file; then
    rest=$(tikos_reg_without_entry)
    if printf '%s\n' "$rest" | grep -q '^["@]'; then
      printf '%s\n' "$rest" | tikos_reg_replace
    else
      rm -f "$TIKOS_REG"
    fi
  fi
  if [ "$TIKOS_REG_OWN_DIR" = yes ] && [ -d "$TIKOS_REG_DIR" ]; then
    rmdir "$TIKOS_REG_DIR" 2>/dev/null || true
  fi
}
