#pragma once
#include <string>

// Why we would refuse a TLS broker's certificate, found by a handshake of our own. The client
// library only says that the handshake failed ("certificate verify failed", "host name
// verification failed"); to tell the operator what is wrong with the certificate (which name
// it is for, who signed it, since when it is out of date) we look at it ourselves.
struct BrokerCertificateQuestion
{
    std::string host; // as the broker was named to us: a name or an IP address
    int port = 8883;
    std::string caFile; // empty: the system's authorities
    std::string certFile;
    std::string keyFile;
    int timeoutMs = 5000;
};

// What is wrong with the certificate the broker shows, in words ("it is for
// elsewhere.example, not 127.0.0.1", "it expired on 2024-05-01 12:00:00 UTC", "it is signed
// by CN=other, which ca.crt does not vouch for"). Empty when it passes, or when the broker
// could not be asked (then nothing is known against the certificate).
std::string BrokerCertificateProblem(const BrokerCertificateQuestion &question);
