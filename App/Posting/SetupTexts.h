/*
 * Builds, from fixed words and the caller's arguments, the sentences shown to the person and the
 * instructions handed to Claude. The functions are inline, keep no state and look nothing up, so
 * the caller has to pick the text that is true at that moment. Most stand alone, but the prompt
 * texts are put together in stages: a browser line, a window step and a window name are made
 * first, then set into `postPrompt` or `lookPrompt`. Both prompts ask for a last line that begins
 * with RESULT, and its field names are a contract with whatever reads the answer.
 */
#pragma once

#include <QString>
#include <QStringList>

// The texts of the posting brains and browsers: Claude Code's runs, set-up and sign-in, the known
// browsers, the own profile and the backup brain. The Linux rewordings of texts that name
// something only the original platform has ("this Mac", Terminal, System Settings) are marked.
namespace corvane::SetupTexts {

// ---- Backup brain. Linux: "this computer" for "this Mac". ----
inline QString brainNeedsSpace()
{
    // Both sizes are fixed words and nothing here measures the disk: a change of the space needed
    // has to be made in this sentence too.
    return QStringLiteral(
        "This computer needs about 2 GB free for the backup brain (it uses 0.8 GB). Free some space, then try again.");
}
inline QString brainDownloadFailed()
{
    return QStringLiteral("The download didn't finish. Check your internet and try again.");
}
inline QString brainRunnerMissing()
{
    return QStringLiteral("The backup brain is downloaded, but its runner isn't on this computer yet.");
}

// ---- Permissions. Linux grants nothing, so only the texts after access is there remain. ----
inline QString screenshotsAlreadyOn()
{
    return QStringLiteral("Proof screenshots are already on.");
}
inline QString accessThanksSending()
{
    // Asks nothing more of the person, while `accessThanksPressSend` is for when the approved
    // replies still wait for a press of Send.
    return QStringLiteral("Thanks. Corvane can use your browser now.");
}
inline QString accessThanksPressSend()
{
    return QStringLiteral("Thanks. Corvane can use your browser now. Press Send to post your approved replies.");
}

// ---- Claude Code set-up and sign-in ----
// Linux: "this computer" for "this Mac", "a terminal window" for "a Terminal window".
inline QString installingClaude()
{
    return QStringLiteral("Installing Claude on this computer. It takes about a minute.");
}
inline QString installFailedReport(const QString& error)
{
    // `error` ends the text and gets no full stop here, so it should be a whole sentence. With
    // `installDidNotFinish(1)` it reads "Claude install failed: The install didn't finish (exit
    // 1)."
    return QStringLiteral("Claude install failed: ") + error;
}
inline QString installOpenedTerminal()
{
    return QStringLiteral(
        "Claude didn't install by itself, so a terminal window opened to finish it. Follow it, then come back.");
}
// Linux: no terminal program may be there to open. The command is shown after it.
inline QString installRunByHand()
{
    return QStringLiteral("Claude didn't install by itself, and Corvane found no terminal program to finish it in. "
                          "Open a terminal, run this command (it's copied), then come back:");
}
inline QString installScriptNotSaved()
{
    return QStringLiteral("Claude didn't install by itself, and Corvane couldn't save the script that finishes it. "
                          "Free some disk space, then press Set Up Claude again.");
}
inline QString claudeReady()
{
    return QStringLiteral("Claude is ready. Press Send to post your approved replies.");
}
inline QString claudeInstalledSignIn()
{
    // Being installed and being signed in are told apart: `claudeReady` already points to Send,
    // this one still asks for the sign-in.
    return QStringLiteral("Claude is installed. Sign in to Claude to start posting. Your approvals are kept.");
}
// The domain of Claude's web site, named in the sign-in toast.
inline QString claudeDomain()
{
    return QStringLiteral("claude.ai");
}
inline QString approveClaude()
{
    // A headline and its explanation joined by ". " into one text. The domain comes from
    // `claudeDomain`, so the middle reads "A claude.ai tab opened: press Authorize".
    return QStringLiteral("Approve Claude in your browser") + QStringLiteral(". ")
        + QStringLiteral("Claude's sign-in ran out. A ") + claudeDomain()
        + QStringLiteral(" tab opened: press Authorize and Corvane carries on by itself.");
}
inline QString claudeSignedInSending()
{
    // Says that sending has begun, so it is true only when the caller goes on to send by itself.
    // Otherwise `claudeSignedInPressSend` leaves that step to the person.
    return QStringLiteral("Claude is signed in again. Sending your approved replies now.");
}
inline QString claudeSignedInPressSend()
{
    return QStringLiteral("Claude is signed in again. Press Send to post your approved replies.");
}
inline QString claudeStillNeedsSignIn()
{
    // Headline and advice joined as in `approveClaude`. The button is named by its label, which
    // `signInScriptNotSaved` names too: a new label has to be changed in both.
    return QStringLiteral("Claude still needs signing in") + QStringLiteral(". ")
        + QStringLiteral("Press Sign In to Claude in Review. Your approvals are kept.");
}
inline QString signInInWindow()
{
    return QStringLiteral("Sign in to Claude in the window that opened, then come back here.");
}
// Linux: no terminal program may be there to open. The command is shown after it.
inline QString signInRunByHand()
{
    return QStringLiteral("Corvane found no terminal program to sign in to Claude in. Open a terminal, run this "
                          "command (it's copied), then come back here:");
}
inline QString signInScriptNotSaved()
{
    return QStringLiteral(
        "Corvane couldn't save the script that signs in to Claude. Free some disk space, then press Sign In to "
        "Claude again.");
}
// Linux: the application's name in the brief, and Ctrl for the paste key.
inline QString briefAppName()
{
    return QStringLiteral("Corvane for Linux");
}
inline QString briefCopied()
{
    return QStringLiteral("Brief copied. Paste it into Claude (Ctrl+V).");
}
// The page of Claude's web site that starts a new conversation. There is no Claude desktop
// application for Linux to open instead.
inline QString claudeNewChat()
{
    return QStringLiteral("https://claude.ai/new");
}

// ---- Own profile and site sign-ins ----
inline QString couldNotCreateProfile(const QString& why)
{
    // `why` closes the sentence as it is given, with no full stop added. `couldNotCheck` and
    // `couldNotOpenBrowser` do the same.
    return QStringLiteral("Couldn't create the profile: ") + why;
}
inline QString profileCreated()
{
    return QStringLiteral("Corvane profile created. Now sign in to the sites you post on.");
}
inline QString couldNotCheck(const QString& why)
{
    return QStringLiteral("Couldn't check: ") + why;
}
inline QString signInThere()
{
    return QStringLiteral("Sign in there, then come back and press Check sign-ins.");
}
// Linux: Chromium, which the distribution packages, also runs the profile.
inline QString installProfileEngine()
{
    return QStringLiteral("Install Google Chrome, Microsoft Edge or Chromium to use the Corvane profile.");
}
inline QString signInThenClose()
{
    return QStringLiteral("Sign in, then close that window. Corvane remembers it.");
}
inline QString couldNotOpenBrowser(const QString& why)
{
    return QStringLiteral("Couldn't open the browser: ") + why;
}
inline QString browserDidNotStart()
{
    // Begins in lower case because it reads on after a colon: `couldNotOpenBrowser` with this as
    // `why` gives "Couldn't open the browser: it didn't start."
    return QStringLiteral("it didn't start.");
}
inline QString signInPageNotWeb()
{
    return QStringLiteral("Only a web page (http or https) can be opened to sign in.");
}

// ---- Progress of a Claude Code run ----
inline QString progressFindingWindow()
{
    // The progress texts are short phrases without a full stop, unlike the results further down,
    // which are whole sentences.
    return QStringLiteral("Finding your browser window");
}
inline QString progressOpeningThread(const QString& site)
{
    return QStringLiteral("Opening the thread on ") + site;
}
inline QString progressGettingReady()
{
    return QStringLiteral("Getting your reply ready");
}
inline QString progressScrolling()
{
    return QStringLiteral("Scrolling to the reply box");
}
inline QString progressTyping()
{
    return QStringLiteral("Typing");
}
inline QString progressSavingProof()
{
    return QStringLiteral("Saving a proof screenshot");
}
inline QString progressLooking()
{
    return QStringLiteral("Looking at the page");
}
inline QString progressPasting()
{
    return QStringLiteral("Pasting your reply");
}
inline QString progressNewTab()
{
    // The order of these functions is not the order of a run: `postPrompt` has the tab opened in
    // its first step and closed in its last.
    return QStringLiteral("Opening a new tab");
}
inline QString progressClosingTab()
{
    return QStringLiteral("Closing its tab");
}
inline QString progressLoading()
{
    return QStringLiteral("Loading the thread");
}
inline QString progressClicking()
{
    return QStringLiteral("Clicking on the page");
}

// ---- Results of a Claude Code run ----
// Linux: "this computer" for "this Mac".
inline QString claudeCouldNotStart(const QString& error)
{
    // `error` stands inside brackets with the full stop after them, so a short phrase without its
    // own full stop fits best: "timed out" gives "on this computer (timed out). Open Claude Code
    // once".
    return QStringLiteral("Claude Code couldn't start on this computer (") + error
        + QStringLiteral("). Open Claude Code once to sign in, then try again.");
}
inline QString claudeTookTooLong()
{
    // Fits only a run that cannot have pressed the post button. Once that is in doubt,
    // `claudeTookTooLongMayBePosted` is the text to use, since this one gives no warning to look
    // at the thread before sending again.
    return QStringLiteral("Claude took too long on this one, so it stopped. Nothing else was touched.");
}
// A run that may have pressed the post button before it was stopped or fell silent: saying
// "nothing was posted" here could lead to a second post.
inline QString claudeTookTooLongMayBePosted()
{
    return QStringLiteral("Claude took too long on this one, so it stopped. The reply may already be on the thread: "
                          "look there before you send it again.");
}
inline QString claudeSilentMayBePosted()
{
    // The counterpart of `claudeSilent` for a run that may have got as far as the post button: it
    // leaves open whether the reply is up and sends the person to the thread first.
    return QStringLiteral("Claude stopped without saying whether the reply went up. It may already be on the thread: "
                          "look there before you send it again.");
}
// Claude pressed the post button and then could not see the reply go up; `why` is its own account.
inline QString claudePressedMayBePosted(QString why)
{
    // The caller's text may or may not end in a full stop, and another sentence follows it. "The
    // page froze" becomes "The page froze." while "The page froze." stays as it is. `why` is taken
    // by value, so only this copy changes. It needs some words: an empty one would leave a lone
    // full stop at the start.
    if (!why.endsWith(QLatin1Char('.')))
        why += QLatin1Char('.');
    // The space that parts the two sentences is the first character of this literal. The case
    // matches an answer to `postPrompt` with "posted" false and "pressed" true.
    return why
        + QStringLiteral(" Claude had pressed the post button: the reply may already be on the thread. Look there "
                         "before you send it again.");
}
inline QString claudeSilent()
{
    // "Nothing was posted" is a promise the person may act on by sending again, so the caller must
    // know that the post button was not pressed.
    return QStringLiteral("Claude couldn't finish this one and didn't say why. Nothing was posted.");
}
inline QString claudeCouldNotPost()
{
    // Gives neither a reason nor a word on whether something was posted.
    return QStringLiteral("Claude couldn't post this one.");
}
inline QString claudeSavedCodeStopped()
{
    // The sign between Settings and the entry is not ASCII, so this file has to stay in UTF-8.
    return QStringLiteral("The saved Claude code stopped working. Your Reddit and other site sign-ins are fine. Make a "
                          "new code in Settings › Keep Claude signed in.");
}
inline QString threadNotAllowed(const QString& site)
{
    // Here "Nothing was posted" holds by itself, as the refusal comes before Claude is asked to do
    // anything.
    return QStringLiteral("The thread's address isn't a link on ") + site
        + QStringLiteral(", so Claude wasn't asked to post there. Nothing was posted.");
}

// ---- The instructions a Claude Code run gets ----
// Linux: "a desktop app" for "a Mac app", "this computer" for "this Mac", and no Screen Recording
// switch (the driver pictures the page itself; a missing screenshot just means working from the
// elements). The "cmd" keys stay: the driver reads "cmd" as Ctrl.
inline QString everydayBrowserLine(const QString& browser)
{
    // Set after "Browser: " in both prompts, so it is a phrase and not a sentence: "Chromium"
    // gives "Browser: Chromium (the person's own browser, already signed in)".
    return browser + QStringLiteral(" (the person's own browser, already signed in)");
}
inline QString everydayWindowStep(const QString& browser)
{
    // Goes between "Use only the cua-driver tools. " and " Open ONE new tab", so it must be whole
    // sentences that end in a full stop, with no space at either end. It allows launch_app, which
    // `ownWindowLine` forbids: the line and the step of a prompt have to come from the same pair,
    // everyday or own, or the instructions contradict each other.
    return QStringLiteral("Find the ") + browser + QStringLiteral(" window (list_windows). If ") + browser
        + QStringLiteral(" isn't open, open it with launch_app and wait for its window.");
}
inline QString ownWindowLine(qint64 pid, qint64 window)
{
    // Names the window by number, so that Claude need not search for it among others: pid 4120 and
    // window 7 give "(pid 4120, window_id 7)". The numbers hold only while that window stays open,
    // so the text is to be made for the run that uses it.
    return QStringLiteral("the Corvane window: a separate Chrome window just for Corvane, already open and signed in "
                          "(pid ")
        + QString::number(pid) + QStringLiteral(", window_id ") + QString::number(window)
        + QStringLiteral("). Use ONLY this window. Never launch_app, and never use or touch any other browser window.");
}
inline QString ownWindowStep(qint64 pid, qint64 window)
{
    // "Above" points to the text of `ownWindowLine`, which both prompts put before their How part.
    // Both functions must get the same `pid` and `window`.
    return QStringLiteral("Use the Corvane window above (pid ") + QString::number(pid) + QStringLiteral(", window_id ")
        + QString::number(window) + QStringLiteral("); Corvane already opened it.");
}
inline QString ownWindowName()
{
    // Used in the middle of sentences, as in "bring the Corvane window to the front again", hence
    // the article and the lower case. `ownWindowLine` opens with the same words, which ties the
    // name to the window described there.
    return QStringLiteral("the Corvane window");
}

// The instructions for posting one reply. The arguments are set in unchanged, in the places their
// wording is made for. The caller must have put the formatted reply on the clipboard before the
// run starts: step 3 tells Claude that it is there and to paste it first. `reply` is the same text
// in plain form, for comparing what the box holds and for the one fallback, when the box stays
// empty after the paste.
inline QString postPrompt(const QString& site, const QString& thread, const QString& browserLine,
    const QString& windowStep, const QString& windowName, const QString& reply, const QString& proofPath)
{
    // Each entry becomes one line of the prompt: a comma ends the line, a + carries it on, and an
    // empty `QString()` leaves a blank line. `reply` is a single entry but keeps its own line
    // breaks, so "Hi", an empty line and "Thanks" take three lines between the two REPLY marks,
    // which show where the approved text begins and ends.
    const QStringList lines{
        QStringLiteral("You are the hands of Corvane, a desktop app. Post ONE approved reply on ") + site
            + QStringLiteral(", then stop."),
        QString(),
        QStringLiteral("Thread: ") + thread,
        QStringLiteral("Browser: ") + browserLine,
        QString(),
        QStringLiteral(
            "The reply, exactly as the person approved it. Do not change, add or remove a single character:"),
        QStringLiteral("<<<REPLY"),
        reply,
        QStringLiteral("REPLY>>>"),
        QString(),
        QStringLiteral("How:"),
        QStringLiteral("1. Use only the cua-driver tools. ") + windowStep
            + QStringLiteral(" Open ONE new tab in its front window (hotkey cmd+t), type the thread link into the "
                             "address bar, press Return, and wait for the page."),
        QStringLiteral("2. Look at the page (its elements, and the screenshot when there is one: when no screenshot "
                       "comes back, work from the elements alone). Find where a person writes a reply or comment to "
                       "this post. Close any pop-up that is in the way and scroll if you need to. If you see a sign-in "
                       "page, a captcha, a locked, archived or removed post, or a banned community, stop and report "
                       "it."),
        QStringLiteral("3. Put the exact reply in: it is ALREADY on the clipboard, formatted (paragraphs and lists), "
                       "so do NOT call clipboard_write first. Click into the reply box and press cmd+v. Only if the "
                       "box is still empty after that, clipboard_write the exact text above and press cmd+v again. "
                       "Use delivery_mode \"foreground\" for clicks and key presses inside the page: many sites "
                       "(Instagram, LinkedIn) ignore background clicks. If a click doesn't land, click the box by its "
                       "on-screen position. Never turn on remote debugging or any browser setting to get around it. "
                       "Check the box now holds the text."),
        QStringLiteral("The person may be using this computer while you work. If another window comes to the front "
                       "or a click lands somewhere else, bring ")
            + windowName
            + QStringLiteral(" to the front again and look before acting. Never press cmd+v unless the "
                             "reply box in ")
            + windowName
            + QStringLiteral(" is focused, and never press the post button unless the box holds exactly the reply."),
        QStringLiteral("4. Press the button that posts it (Reply, Comment or Post). Wait, then check the reply shows "
                       "on the page as posted."),
        QStringLiteral("5. Save a screenshot of the window to ") + proofPath
            + QStringLiteral(" (get_window_state with screenshot_out_file). If no screenshot can be taken, skip this "
                             "step: the reply still counts as posted."),
        QStringLiteral("6. Close only your own tab (cmd+w). Never read, use or close any other tab. Never send "
                       "messages, like or follow."),
        QString(),
        QStringLiteral("End with ONE last line and nothing after it:"),
        QStringLiteral("RESULT {\"posted\": true, \"comment_url\": \"<link to the reply, or null>\"}"),
        QStringLiteral("or"),
        QStringLiteral("RESULT {\"posted\": false, \"pressed\": <true if you pressed the post button, else false>, "
                       "\"why\": \"<one or two plain sentences for a non-technical person: "
                       "what is wrong and what they can do>\"}"),
    };
    // The text ends with the two forms of the answer and no line break after them. "pressed" is
    // asked for only when "posted" is false, where it tells a reply that was surely not sent from
    // one that may be up, the case `claudePressedMayBePosted` words.
    return lines.join(QLatin1Char('\n'));
}

// The instructions for finding out, after an interruption, whether a reply went up. It takes only
// the start of the reply, as Claude is to look for a comment that starts like it, and it needs
// neither a proof path nor a window name, as nothing is pasted or pictured. `windowStep` and
// `browserLine` are made as for `postPrompt`.
inline QString lookPrompt(
    const QString& thread, const QString& browserLine, const QString& windowStep, const QString& replyStart)
{
    // Entries, blank lines and REPLY marks work as in `postPrompt`. The answer has no "pressed"
    // field, because this run may not press a post button. The words after each closing brace tell
    // Claude when to choose that form.
    const QStringList lines{
        QStringLiteral("You are the eyes of Corvane, a desktop app. Corvane was interrupted while posting a reply. "
                       "Only LOOK: find out whether the reply below is already on the thread. Never type, paste, "
                       "click a post button, vote or reply."),
        QString(),
        QStringLiteral("Thread: ") + thread,
        QStringLiteral("Browser: ") + browserLine,
        QStringLiteral("The reply starts with:"),
        QStringLiteral("<<<REPLY"),
        replyStart,
        QStringLiteral("REPLY>>>"),
        QString(),
        QStringLiteral("How: use only the cua-driver tools. ") + windowStep
            + QStringLiteral(" Open ONE new tab (cmd+t), go to the thread, sort comments by New if you can, and look "
                             "for a comment by the signed-in account that starts like the reply. Scroll if needed. "
                             "Close only your own tab (cmd+w)."),
        QString(),
        QStringLiteral("End with ONE last line and nothing after it:"),
        QStringLiteral("RESULT {\"posted\": true}   if the reply is there"),
        QStringLiteral("or"),
        QStringLiteral("RESULT {\"posted\": false, \"why\": \"not on the thread\"}   if it is not there"),
    };
    return lines.join(QLatin1Char('\n'));
}

// ---- Self-check ----
inline QString checkPrompt()
{
    // Asks for a plain line that begins with OK or FAIL, not for a RESULT line as the two prompts
    // above do. It forbids clicking, typing and opening, so the check leaves the person's windows
    // as they are.
    return QStringLiteral("Call the cua-driver tool check_permissions once. Do not click, type or open anything. Then "
                          "answer with one line: OK followed by what it reported, or FAIL followed by why.");
}

// ---- Claude Code install ----
// Linux: "this computer" for "this Mac".
inline QString setUpScriptIntro()
{
    // A line of shell script, not a sentence to show as it stands. Inside the double quotes a
    // shell still acts on $, backquotes, backslashes and further double quotes, so new wording has
    // to do without them or escape them. No line break is added at the end.
    return QStringLiteral("echo \"Corvane: setting up Claude on this computer (about a minute).\"");
}
inline QString installerCouldNotStart()
{
    // A whole sentence, like the two below it, so that it can stand alone or follow the colon of
    // `installFailedReport`.
    return QStringLiteral("The installer couldn't start.");
}
inline QString installTookTooLong()
{
    return QStringLiteral("The install took too long. Check your internet.");
}
inline QString installDidNotFinish(int status)
{
    // The status is shown as a plain decimal number: 1 gives "The install didn't finish (exit 1)."
    return QStringLiteral("The install didn't finish (exit ") + QString::number(status) + QStringLiteral(").");
}

} // namespace corvane::SetupTexts
