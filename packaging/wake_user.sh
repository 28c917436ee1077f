# shellcheck shell=sh
# The wake helper's system user, shared by the maintainer scripts. The helper runs as this user
# with one capability (tikos-probuzeni.service), or drops to it where the bus starts the helper
# without systemd; the bus policy cz.tikos.Wake.conf lets only this user own the helper's name.
# No home, no shell, no password.
#
# The bus reads a policy that names a user it does not know as a policy for nobody, and keeps it
# so until it reads its configuration again: it may read it when the policy file is unpacked and
# when dpkg runs the bus's trigger, in whatever order dpkg chooses. So the user is made before
# the package is unpacked (preinst), and once it is there (postinst: again, should it have been
# removed by hand) the running bus is asked to read its configuration again.

tikos_wake_make_user() {
  if ! getent passwd tikos-probuzeni >/dev/null; then
    adduser --system --group --quiet --home /nonexistent --no-create-home \
      --shell /usr/sbin/nologin tikos-probuzeni
  fi
}

# Asks a running system bus to read its configuration again, and waits for it to have done so.
# No bus, no bus tools, or a bus that does not answer within seconds: nothing to do, the bus reads
# the policy when it starts.
tikos_wake_reload_bus() {
  if command -v dbus-send >/dev/null; then
    timeout 20 dbus-send --system --print-reply --type=method_call --dest=org.freedesktop.DBus \
      / org.freedesktop.DBus.ReloadConfig >/dev/null 2>&1 || true
  fi
}
