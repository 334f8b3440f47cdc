#include "secrettransport.h"

#include <cryptopp/aes.h>
#include <cryptopp/dh.h>
#include <cryptopp/filters.h>
#include <cryptopp/hkdf.h>
#include <cryptopp/integer.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>
#include <cryptopp/secblock.h>
#include <cryptopp/sha.h>

namespace {

// The 1024-bit MODP group of RFC 2409 (its "second Oakley group"); its
// generator is 2.
const char kPrime[] = "0xFFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74"
                      "020BBEA63B139B22514A08798E3404DDEF9519B3CD3A431B302B0A6DF25F1437"
                      "4FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
                      "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE65381FFFFFFFFFFFFFFFF";
constexpr int kKeyBytes = 16;
constexpr int kBlockBytes = CryptoPP::AES::BLOCKSIZE;

const CryptoPP::byte* Bytes(const QByteArray& bytes)
{
    return reinterpret_cast<const CryptoPP::byte*>(bytes.constData());
}

QByteArray Drained(CryptoPP::BufferedTransformation& filter)
{
    QByteArray out(qsizetype(filter.MaxRetrievable()), Qt::Uninitialized);
    filter.Get(reinterpret_cast<CryptoPP::byte*>(out.data()), std::size_t(out.size()));
    return out;
}

} // namespace

TSecretTransport::~TSecretTransport()
{
    m_key.fill('\0');
}

std::unique_ptr<TSecretTransport>
TSecretTransport::Open(const QString& algorithm, const QByteArray& input, QByteArray& output)
{
    output.clear();
    std::unique_ptr<TSecretTransport> transport(new TSecretTransport);
    if (algorithm == QLatin1String(kPlain))
        return transport;
    if (algorithm != QLatin1String(kAgreed))
        return nullptr;
    try {
        CryptoPP::AutoSeededRandomPool random;
        const CryptoPP::Integer prime(kPrime);
        CryptoPP::DH agreement;
        // The group's subgroup of quadratic residues has the prime order
        // (p - 1) / 2, and 2 generates it.
        agreement.AccessGroupParameters().Initialize(prime, (prime - 1) / 2, CryptoPP::Integer(2));
        const std::size_t length = agreement.PublicKeyLength();
        // Clients send their key without its leading zero bytes.
        if (input.isEmpty() || std::size_t(input.size()) > length)
            return nullptr;
        QByteArray peer(qsizetype(length) - input.size(), '\0');
        peer += input;
        CryptoPP::SecByteBlock own(agreement.PrivateKeyLength());
        CryptoPP::SecByteBlock ownPublic(length);
        agreement.GenerateKeyPair(random, own, ownPublic);
        CryptoPP::SecByteBlock shared(agreement.AgreedValueLength());
        if (!agreement.Agree(shared, own, Bytes(peer), true))
            return nullptr;
        // HKDF without salt or info, as the clients derive it.
        CryptoPP::SecByteBlock key(kKeyBytes);
        CryptoPP::HKDF<CryptoPP::SHA256> derivation;
        derivation.DeriveKey(key, key.size(), shared, shared.size(), nullptr, 0, nullptr, 0);
        transport->m_key = QByteArray(reinterpret_cast<const char*>(key.data()), kKeyBytes);
        output = QByteArray(reinterpret_cast<const char*>(ownPublic.data()),
                            qsizetype(ownPublic.size()));
        return transport;
    } catch (const CryptoPP::Exception&) {
        return nullptr;
    }
}

bool TSecretTransport::Encode(const QByteArray& plain, QByteArray& parameters,
                              QByteArray& value) const
{
    if (!IsEncrypted()) {
        parameters.clear();
        value = plain;
        return true;
    }
    try {
        CryptoPP::AutoSeededRandomPool random;
        CryptoPP::SecByteBlock iv(kBlockBytes);
        random.GenerateBlock(iv, iv.size());
        CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption cipher(Bytes(m_key), kKeyBytes, iv);
        CryptoPP::StreamTransformationFilter filter(
            cipher, nullptr, CryptoPP::StreamTransformationFilter::PKCS_PADDING);
        filter.Put(Bytes(plain), std::size_t(plain.size()));
        filter.MessageEnd();
        value = Drained(filter);
        parameters = QByteArray(reinterpret_cast<const char*>(iv.data()), kBlockBytes);
        return true;
    } catch (const CryptoPP::Exception&) {
        return false;
    }
}

bool TSecretTransport::Decode(const QByteArray& parameters, const QByteArray& value,
                              QByteArray& plain) const
{
    if (!IsEncrypted()) {
        plain = value;
        return true;
    }
    if (parameters.size() != kBlockBytes || value.isEmpty() || value.size() % kBlockBytes != 0)
        return false;
    try {
        CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption cipher(Bytes(m_key), kKeyBytes,
                                                             Bytes(parameters));
        CryptoPP::StreamTransformationFilter filter(
            cipher, nullptr, CryptoPP::StreamTransformationFilter::PKCS_PADDING);
        filter.Put(Bytes(value), std::size_t(value.size()));
        filter.MessageEnd();
        plain = Drained(filter);
        return true;
    } catch (const CryptoPP::Exception&) {
        return false;
    }
}
