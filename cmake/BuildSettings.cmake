# Every build-time setting of Tikoš, in one place. Give real values with -D on the cmake line;
# the defaults are placeholders that build a working program.
set(TIKOS_VERSION_TEXT "1511250" CACHE STRING "Build version, seven digits YYMMDDn")
set(TIKOS_UPDATE_SERVER_1 "aktualizace1.tikos.invalid" CACHE STRING "Host name of update server 1")
set(TIKOS_UPDATE_SERVER_2 "www.tikos.invalid" CACHE STRING "Host name of update server 2 (the web address's host)")
set(TIKOS_UNINSTALL_ID "00000000-0000-0000-0000-000000000000" CACHE STRING
    "Installer application identifier of the uninstall entry (a GUID, without braces)")
set(TIKOS_MAKER_EMAIL "tikos@tikos.invalid" CACHE STRING "Maker's contact e-mail address")
set(TIKOS_MAKER_WEB "http://www.tikos.invalid" CACHE STRING "Maker's web address")
set(TIKOS_AUTHOR_NAME "Autor Tikoše" CACHE STRING "Author's name shown in the About window")
set(TIKOS_DONATION_ACCOUNT "000000000/0000" CACHE STRING "Donation account number")
set(TIKOS_SIGNING_KEY "" CACHE FILEPATH
    "Ed25519 secret key file that signs the built executable; empty: a throw-away key pair is made")
set(TIKOS_SIGNING_PUBLIC_KEY "" CACHE STRING
    "Ed25519 public key (64 hex digits) the program checks updates against; empty: taken from the key above")
set(TIKOS_MACHINE_REGISTRY "/var/lib/tikos/machine.reg" CACHE FILEPATH
    "Machine-wide key tree file that holds the uninstall entry")

if(NOT TIKOS_VERSION_TEXT MATCHES "^[0-9][0-9][0-9][0-9][0-9][0-9][0-9]$")
  message(FATAL_ERROR "TIKOS_VERSION_TEXT must be seven digits, got '${TIKOS_VERSION_TEXT}'")
endif()
