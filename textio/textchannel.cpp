#include "textio/textchannel.h"

#include <unistd.h>

TextChannel::TextChannel() = default;

TextChannel::~TextChannel() {
  if (fd_ >= 0)
    close(fd_);
}
