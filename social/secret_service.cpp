/*
 * Reaches the Secret Service through libsecret's blocking calls. What GLib hands back is held in
 * unique_ptrs whose deleters free each kind, so every return releases it. Lookups and stores match
 * an item by both schema attributes, while a clear gives only the account. SecretServiceOffered
 * checks for a session bus before asking the bus about the secrets name, and a GLib error becomes
 * a CredentialFailure carrying its message.
 */
#include "secret_service.h"

#include <libsecret/secret.h>

#include <sys/stat.h>

#include <memory>

namespace corvalle {

namespace {

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};
struct ObjectUnref {
    void operator()(gpointer o) const { g_object_unref(o); }
};
struct VariantUnref {
    void operator()(GVariant* v) const { g_variant_unref(v); }
};
struct PasswordFree {
    void operator()(gchar* p) const { secret_password_free(p); }
};
using Error = std::unique_ptr<GError, ErrorFree>;
using Bus = std::unique_ptr<GDBusConnection, ObjectUnref>;
using Variant = std::unique_ptr<GVariant, VariantUnref>;
using Password = std::unique_ptr<gchar, PasswordFree>;

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr int kBusTimeoutMs = 5000;

// Static, so each call passes the same schema. The attribute list ends with a null name, as
// libsecret expects.
const SecretSchema* Schema() {
    static const SecretSchema schema = {
        "org.corvalle.Credential",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {"slot", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, {}}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

CredentialFailure ServiceFailure(std::string_view account, const GError* error) {
    CredentialFailure f;
    f.code = CredentialError::SecretService;
    f.source = CredentialSource::SecretService;
    f.account = std::string(account);
    f.reason = error && error->message ? error->message : "no answer";
    return f;
}

bool HasSessionBus(const Getenv& getenv) {
    // A non-empty address is enough. Otherwise $XDG_RUNTIME_DIR/bus must exist and be a socket,
    // not just any file.
    if (const char* address = getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address) return true;
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    struct stat st {};
    return runtime && *runtime && ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Asks the bus itself (org.freedesktop.DBus) `method`, whose answer is one value.
Variant AskBus(GDBusConnection* bus, const char* method, GVariant* parameters, const char* answerType) {
    // No GError is passed, so a failed call, or a reply of another type, shows only as a null
    // result, which callers take as no.
    return Variant(g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                               "org.freedesktop.DBus", method, parameters, G_VARIANT_TYPE(answerType),
                                               G_DBUS_CALL_FLAGS_NONE, kBusTimeoutMs, nullptr, nullptr));
}

}  // namespace

bool SecretServiceOffered(const Getenv& getenv) {
    // Without a bus GLib would try to start one (dbus-launch): a headless machine has none.
    if (!HasSessionBus(getenv)) return false;
    Bus bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr));
    if (!bus) return false;
    // A service running now answers here. Otherwise, one that D-Bus can start on demand also
    // counts.
    if (Variant owned = AskBus(bus.get(), "NameHasOwner", g_variant_new("(s)", kSecretsName), "(b)")) {
        gboolean has = FALSE;
        g_variant_get(owned.get(), "(b)", &has);
        if (has) return true;
    }
    Variant names = AskBus(bus.get(), "ListActivatableNames", nullptr, "(as)");
    if (!names) return false;
    GVariantIter* iter = nullptr;
    g_variant_get(names.get(), "(as)", &iter);
    bool found = false;
    // "&s" borrows each string from the variant, so nothing is freed per name. The loop runs to
    // the end before the iterator is freed.
    for (const gchar* name = nullptr; g_variant_iter_loop(iter, "&s", &name);)
        if (std::string_view(name) == kSecretsName) found = true;
    g_variant_iter_free(iter);
    return found;
}

tl::expected<std::string, CredentialFailure> LookupSecret(std::string_view account, CredentialSlot slot) {
    const std::string name(account);
    const std::string slotName(SlotName(slot));
    GError* raw = nullptr;
    // libsecret returns null with no error when no item has these attributes.
    Password value(secret_password_lookup_sync(Schema(), nullptr, &raw, "account", name.c_str(), "slot",
                                               slotName.c_str(), nullptr));
    Error error(raw);
    if (error) return tl::unexpected(ServiceFailure(account, error.get()));
    // No item is a failure from the Secret Service with its code left at the default, set apart
    // from the service errors above.
    if (!value) {
        CredentialFailure f;
        f.source = CredentialSource::SecretService;
        f.account = name;
        return tl::unexpected(f);
    }
    return std::string(value.get());
}

tl::expected<void, CredentialFailure> StoreSecret(std::string_view account, CredentialSlot slot, std::string_view value) {
    const std::string name(account);
    const std::string slotName(SlotName(slot));
    const std::string label = "Corvalle: " + name + " (" + slotName + ")";
    const std::string text(value);
    GError* raw = nullptr;
    // An item of the collection with the same attributes is updated rather than added, so storing
    // again overwrites the slot.
    const gboolean stored = secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(),
                                                       nullptr, &raw, "account", name.c_str(), "slot", slotName.c_str(),
                                                       nullptr);
    Error error(raw);
    // A false result with no GError still fails, and its reason becomes "no answer".
    if (!stored || error) return tl::unexpected(ServiceFailure(account, error.get()));
    return {};
}

tl::expected<void, CredentialFailure> ClearSecrets(std::string_view account) {
    const std::string name(account);
    GError* raw = nullptr;
    // Matching only "account" removes the item of every slot. The boolean result is not checked,
    // so an account with no items clears without error.
    secret_password_clear_sync(Schema(), nullptr, &raw, "account", name.c_str(), nullptr);
    Error error(raw);
    if (error) return tl::unexpected(ServiceFailure(account, error.get()));
    return {};
}

}  // namespace corvalle
