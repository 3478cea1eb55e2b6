// Failures of the player: each carries a kind (the report's first word) and a message.
#pragma once

#include <stdexcept>
#include <string>

// base of every failure that ends the player with exit status 1
class Failure : public std::runtime_error {
 public:
  Failure(std::string kind, const std::string& message) : std::runtime_error(message), _kind(std::move(kind)) {}
  const std::string& kind() const noexcept { return _kind; }

 private:
  std::string _kind;
};

#define PLAYER_FAILURE_KIND(Name)                                          \
  class Name : public Failure {                                            \
   public:                                                                 \
    explicit Name(const std::string& message) : Failure(#Name, message) {} \
  }

// player number outside 1 to 7, or another start-up argument that cannot be used
PLAYER_FAILURE_KIND(StartupError);
// host not resolvable, connection refused, socket errors
PLAYER_FAILURE_KIND(ConnectionError);
// the server closed the link, or a read failed, before a frame was complete
PLAYER_FAILURE_KIND(ConnectionReset);
// a frame could not be written
PLAYER_FAILURE_KIND(SendError);
// a frame announced more bytes than the link accepts
PLAYER_FAILURE_KIND(FrameTooLarge);
// a payload that is not valid UTF-8
PLAYER_FAILURE_KIND(DecodeError);
// a text that is not a well-formed message
PLAYER_FAILURE_KIND(ParseError);
// a perceptor the snapshot needs is absent
PLAYER_FAILURE_KIND(MissingPerceptor);
// a perceptor is present but holds a value of the wrong kind or too few values
PLAYER_FAILURE_KIND(BadPerceptor);
// a data file (network, keyframe file) missing, unreadable or malformed
PLAYER_FAILURE_KIND(DataFileError);
// a keyframe that cannot be played
PLAYER_FAILURE_KIND(KeyframeError);
// a skill name that is not registered
PLAYER_FAILURE_KIND(SkillNotFound);
// a command that cannot be built (index or list out of range)
PLAYER_FAILURE_KIND(CommandError);
// the walking network failed to run
PLAYER_FAILURE_KIND(InferenceError);

#undef PLAYER_FAILURE_KIND
