#include "core/settings_cycle.h"

#include "core/conversions.h"
#include "core/errors.h"

namespace tikos::settings {

void readStartSettings(SettingsStore& store, SettingsState& state) {
    state.cela_obrazovka = store.readBool(kHlavni, kCelaObrazovka, kDefaultCelaObrazovka);
    if (store.readBool(kHlavni, kPamatovatCas, kDefaultPamatovatCas)) {
        state.pamatovat_cas = true;
        state.nacist_cas = 1;
    }
    state.budit_pocitac = store.readBool(kHlavni, kBuditPocitac, kDefaultBuditPocitac);
    state.posledni_verze = store.readString(kHlavni, kPosledniVerze, kDefaultPosledniVerze);
}

void readRestore(SettingsStore& store, SettingsState& state, const RestoreSink& put) {
    if (state.nacist_cas == 1) {
        put({RestoredValue::Hodiny, store.readInteger(kCasBuzeni, kHodiny, 0)});
        put({RestoredValue::Minuty, store.readInteger(kCasBuzeni, kMinuty, 0)});
        state.nacist_cas = 0;
    }
    put({RestoredValue::Barva, store.readInteger(kHlavni, kBarvaPisma, kDefaultBarva)});
}

namespace {

// A stored value that cannot be read as its kind (a number where text belongs, in the key tree)
// counts as one that differs: the save then writes the window's value over it with the right
// kind, and the close goes ahead instead of stopping at the same value every time.
template <class Read> bool storedDiffers(Read read) {
    try {
        return read();
    } catch (const InvalidDataType&) {
        return true;
    }
}

} // namespace

bool differs(SettingsStore& store, const CurrentValues& v) {
    if (storedDiffers([&] {
            return store.readBool(kHlavni, kCelaObrazovka, kDefaultCelaObrazovka) !=
                   v.cela_obrazovka;
        })) {
        return true;
    }
    if (storedDiffers(
            [&] { return store.readInteger(kHlavni, kBarvaPisma, kDefaultBarva) != v.barva; })) {
        return true;
    }
    if (storedDiffers([&] {
            return store.readBool(kHlavni, kPamatovatCas, kDefaultPamatovatCas) != v.pamatovat_cas;
        })) {
        return true;
    }
    if (storedDiffers([&] {
            return store.readBool(kHlavni, kBuditPocitac, kDefaultBuditPocitac) != v.budit_pocitac;
        })) {
        return true;
    }
    if (v.pamatovat_cas) {
        if (storedDiffers([&] {
                return v.hodinyText != intToStr(store.readInteger(kCasBuzeni, kHodiny, 0));
            })) {
            return true;
        }
        if (storedDiffers([&] {
                return v.minutyText != intToStr(store.readInteger(kCasBuzeni, kMinuty, 0));
            })) {
            return true;
        }
    }
    // "poslední verze" was read at the start; a wrong kind there stopped the start's reads.
    return v.verze != v.posledni_verze;
}

void writeAll(SettingsStore& store, const CurrentValues& v) {
    if (v.pamatovat_cas) {
        store.writeInteger(kCasBuzeni, kHodiny, strToInt(v.hodinyText));
        store.writeInteger(kCasBuzeni, kMinuty, strToInt(v.minutyText));
        store.writeBool(kHlavni, kPamatovatCas, true);
    } else {
        store.writeBool(kHlavni, kPamatovatCas, false);
        store.eraseSection(kCasBuzeni);
    }
    store.writeBool(kHlavni, kCelaObrazovka, v.cela_obrazovka);
    store.writeInteger(kHlavni, kBarvaPisma, v.barva);
    store.writeBool(kHlavni, kBuditPocitac, v.budit_pocitac);
    store.writeString(kHlavni, kPosledniVerze, v.verze);
}

} // namespace tikos::settings
