// A TCP port on 127.0.0.1 reserved by binding, which starts accepting connections on listen().
#pragma once

#include <cstdint>

namespace kelm::test {

class Listener {
 public:
  Listener();
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  unsigned short port() const { return port_; }
  void listen();

 private:
  std::intptr_t socket_;
  unsigned short port_ = 0;
};

}  // namespace kelm::test
