/*
 * Checks a file against a detached Ed25519 signature with OpenSSL and answers false at the first
 * step that fails. The cheap checks on key text and file sizes come first, then the key is parsed,
 * and only then are both files read into memory. The two handle structs free the key and the
 * digest context on every return path.
 */
#include "online/updater/InstallerSignature.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

namespace
{
struct KeyHandle
{
    EVP_PKEY* key = nullptr;
    ~KeyHandle() { if (key != nullptr) EVP_PKEY_free (key); }
};

struct DigestHandle
{
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    ~DigestHandle() { if (context != nullptr) EVP_MD_CTX_free (context); }
};
} // namespace

bool InstallerSignature::Verify (const juce::File& file, const juce::File& signature, const juce::String& publicKeyPem)
{
    if (publicKeyPem.trim().isEmpty() || ! file.existsAsFile() || ! signature.existsAsFile())
        return false;
    // This is 4 GiB; without the cast before the shift, a 32-bit int would overflow.
    constexpr juce::int64 maxInstaller = (juce::int64) 4 << 30;
    if (signature.getSize() != 64 || file.getSize() > maxInstaller)
        return false;

    const auto pem = publicKeyPem.trim().toStdString();
    BIO* bio = BIO_new_mem_buf (pem.data(), (int) pem.size());
    if (bio == nullptr)
        return false;
    KeyHandle key;
    key.key = PEM_read_bio_PUBKEY (bio, nullptr, nullptr, nullptr);
    BIO_free (bio);
    if (key.key == nullptr || EVP_PKEY_id (key.key) != EVP_PKEY_ED25519)
        return false;

    juce::MemoryBlock data, sig;
    if (! file.loadFileAsData (data) || ! signature.loadFileAsData (sig))
        return false;
    DigestHandle digest;
    // No digest is named because Ed25519 does its own hashing; it also needs the whole message in
    // a single call.
    if (digest.context == nullptr || EVP_DigestVerifyInit (digest.context, nullptr, nullptr, nullptr, key.key) != 1)
        return false;
    return EVP_DigestVerify (digest.context, static_cast<const unsigned char*> (sig.getData()), sig.getSize(),
                             static_cast<const unsigned char*> (data.getData()), data.getSize()) == 1;
}
