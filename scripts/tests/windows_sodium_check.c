/* The libsodium that scripts/build-windows-sodium cross-builds does what the
 * Windows program's update check asks of it: it starts, derives the Ed25519
 * key of a known seed, signs and verifies as the standard's first test vector
 * says (RFC 8032, 7.1, TEST 1: the empty message), refuses that signature once
 * one bit of it is flipped, and draws random bytes from Windows. A cross-build
 * that links but computes wrongly (a bad host triplet, assembly for the wrong
 * calling convention) fails here rather than in a user's update. */
#include <sodium.h>
#include <stdio.h>
#include <string.h>

static int from_hex(unsigned char *out, size_t size, const char *hex)
{
    size_t length = 0;
    return sodium_hex2bin(out, size, hex, strlen(hex), NULL, &length, NULL) == 0 && length == size;
}

static int fail(const char *what)
{
    printf("libsodium for Windows: %s\n", what);
    return 1;
}

int main(void)
{
    unsigned char seed[crypto_sign_SEEDBYTES], expected_key[crypto_sign_PUBLICKEYBYTES];
    unsigned char expected_signature[crypto_sign_BYTES];
    if (!from_hex(seed, sizeof seed, "9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60")
        || !from_hex(expected_key, sizeof expected_key,
                     "d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a")
        || !from_hex(expected_signature, sizeof expected_signature,
                     "e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"))
        return fail("the test vector does not decode");
    if (sodium_init() < 0)
        return fail("sodium_init failed");

    unsigned char public_key[crypto_sign_PUBLICKEYBYTES], secret_key[crypto_sign_SECRETKEYBYTES];
    unsigned char signature[crypto_sign_BYTES];
    static const unsigned char message[1];
    if (crypto_sign_seed_keypair(public_key, secret_key, seed) != 0
        || memcmp(public_key, expected_key, sizeof public_key) != 0)
        return fail("the public key of the test seed is wrong");
    if (crypto_sign_detached(signature, NULL, message, 0, secret_key) != 0
        || memcmp(signature, expected_signature, sizeof signature) != 0)
        return fail("the signature of the empty message is wrong");
    if (crypto_sign_verify_detached(expected_signature, message, 0, public_key) != 0)
        return fail("the test vector's signature is refused");
    signature[17] ^= 0x04;
    if (crypto_sign_verify_detached(signature, message, 0, public_key) == 0)
        return fail("a signature with one bit flipped is accepted");

    unsigned char first[32], second[32];
    randombytes_buf(first, sizeof first);
    randombytes_buf(second, sizeof second);
    if (memcmp(first, second, sizeof first) == 0)
        return fail("two draws of random bytes are the same");

    printf("libsodium %s for Windows: Ed25519 test vector, tampered signature and random bytes all right\n",
           sodium_version_string());
    return 0;
}
