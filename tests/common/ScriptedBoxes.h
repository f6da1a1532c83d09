#pragma once
// Message boxes answered from a script, for every test area.
#include "MessageBox.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

// Answers the boxes from a script (then with the default) and keeps what they asked. WhileOpen,
// when set, runs as each one shows, to note what the program had done by then.
class ScriptedBoxes {
public:
  explicit ScriptedBoxes(Platform::TMsgResult fallback = Platform::TMsgResult::OK)
      : FFallback(fallback) {
    FPrevious = Platform::SetMessageBoxHandler([this](const Platform::TMessageRequest &request) {
      Requests.push_back(request);
      if (WhileOpen)
        WhileOpen(request);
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
  int Count(Platform::TMsgIcon icon) const {
    int count = 0;
    for (const Platform::TMessageRequest &r : Requests)
      count += r.Icon == icon ? 1 : 0;
    return count;
  }
  QStringList Texts() const {
    QStringList texts;
    for (const Platform::TMessageRequest &r : Requests)
      texts << r.Text;
    return texts;
  }

  std::vector<Platform::TMessageRequest> Requests;
  std::function<void(const Platform::TMessageRequest &)> WhileOpen;

private:
  Platform::TMsgResult FFallback;
  std::deque<Platform::TMsgResult> FAnswers;
  Platform::MessageBoxHandler FPrevious;
};
