#pragma once
// Stand-ins for the world around the web routines: message boxes answered from a script, and
// the network and desktop stand-ins every area shares.
#include "MessageBox.h"
#include "WebStandIns.h"

#include <deque>
#include <vector>

// Answers the boxes from a script (then with the fallback) and keeps what they asked.
class ScriptedBoxes {
public:
  explicit ScriptedBoxes(Platform::TMsgResult fallback = Platform::TMsgResult::OK)
      : FFallback(fallback) {
    FPrevious = Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &request) {
      Requests.push_back(request);
      if (FAnswers.empty())
        return FFallback;
      const Platform::TMsgResult answer = FAnswers.front();
      FAnswers.pop_front();
      return answer;
    });
  }
  ~ScriptedBoxes() { Platform::SetMessageBoxHandler(FPrevious); }
  ScriptedBoxes(const ScriptedBoxes &) = delete;
  ScriptedBoxes &operator=(const ScriptedBoxes &) = delete;

  void Answer(Platform::TMsgResult answer) { FAnswers.push_back(answer); }

  std::vector<Platform::TMessageRequest> Requests;

private:
  Platform::TMsgResult FFallback;
  std::deque<Platform::TMsgResult> FAnswers;
  Platform::MessageBoxHandler FPrevious;
};
