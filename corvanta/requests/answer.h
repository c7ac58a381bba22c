// Whoever asked for a printer request, and what runs when its completion
// arrives: a member function of the asking object, or any callable taking the
// completion's values. It runs on the GUI thread, and only while the asker
// still exists, so a page closed meanwhile hears nothing.
//
//     requests.moveCard(name, action, { this, &CommandsPage::handleMoveCardResult });
#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <type_traits>
#include <utility>

template <typename... Values> class Answer {
public:
    // Nobody waits for the completion.
    Answer() = default;

    template <class Receiver, class Handler>
    Answer(Receiver* receiver, Handler handler)
        : receiver(receiver)
    {
        static_assert(
            std::is_base_of_v<QObject, Receiver>, "the asker is a QObject, so that its end is known");
        if constexpr (std::is_member_function_pointer_v<Handler>)
            call = [receiver, handler](Values... values) { (receiver->*handler)(std::move(values)...); };
        else
            call = std::move(handler);
    }

    void operator()(Values... values) const
    {
        if (receiver && call)
            call(std::move(values)...);
    }

private:
    QPointer<QObject> receiver;
    std::function<void(Values...)> call;
};

// Hands a completion to the oldest waiting answer: requests of one kind are
// answered in the order they were made. A completion nobody asked for goes
// nowhere. The answer is taken off first, so it may ask again.
template <typename... Values, typename... Given>
void answerOldest(std::deque<Answer<Values...>>& waiting, Given&&... values)
{
    if (waiting.empty())
        return;
    const Answer<Values...> answer = std::move(waiting.front());
    waiting.pop_front();
    answer(std::forward<Given>(values)...);
}
