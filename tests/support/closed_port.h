#pragma once
// A loopback address where nothing listens: a port that was bound here and released, so that a
// connection to it is refused at once. (A fixed port such as the discard port 9 may have a
// listener on some machines.)

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

inline std::string ClosedLoopbackAddress()
{
    int port = 0;
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket >= 0) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
            && ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        ::close(socket);
    }
    return "127.0.0.1:" + std::to_string(port);
}
