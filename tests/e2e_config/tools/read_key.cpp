// Prints the secret stored under the program's credential schema for SERVICE and USER, read
// straight through libsecret; exits 1 when there is none, 2 on an error.
// Usage: mq_e2e_config_read_key SERVICE USER
#include <libsecret/secret.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fputs("usage: mq_e2e_config_read_key SERVICE USER\n", stderr);
        return 2;
    }
    static const SecretSchema schema = {
        "com.tenbrooke.marrow-quill.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(&schema, nullptr, &error, "service", argv[1], "user", argv[2], nullptr);
    if (error != nullptr) {
        std::fprintf(stderr, "lookup failed: %s\n", error->message);
        g_error_free(error);
        return 2;
    }
    if (secret == nullptr) return 1;
    std::fputs(secret, stdout);
    secret_password_free(secret);
    return 0;
}
