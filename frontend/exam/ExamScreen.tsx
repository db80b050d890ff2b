import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useLayoutEffect,
  useState,
  type CSSProperties,
} from "react";
import { useLocation, useNavigate } from "react-router";
import { CircleCheck } from "lucide-react";
import { ConfirmDialog } from "@/components/ConfirmDialog";
import { Button } from "@/components/ui/Button";
import {
  Dialog,
  DialogContent,
  DialogDescription,
  DialogFooter,
  DialogHeader,
  DialogTitle,
} from "@/components/ui/Dialog";
import { devlysFontStack, isHindi, useSettings } from "@/store";
import { useBlockedActions } from "./blockedActions";
import { ExamCard } from "./ExamCard";
import { ExamHeader } from "./ExamHeader";
import { PassageView, type PassageViewProps } from "./PassageView";
import { createTextStore, type TextStore } from "./textStore";
import { readExamSession, type CompletedRouteState, type ExamSession } from "./session";
import { TypingBox, useTypingBoxFocus } from "./TypingBox";
import { useCountdown } from "./useCountdown";

/** Route "/exam": one timed test for the session in the navigation state. */
export function ExamScreen() {
  const location = useLocation();
  const navigate = useNavigate();
  const session = useMemo(() => readExamSession(location.state), [location.state]);

  useEffect(() => {
    // Without a session there is no test to run; the home screen takes this entry's place.
    if (!session) navigate("/", { replace: true });
  }, [session, navigate]);

  if (!session) return null;
  return <ExamRun session={session} />;
}

function ExamRun({ session }: { session: ExamSession }) {
  const navigate = useNavigate();
  const { settings } = useSettings();
  const { candidate } = session;
  const hindi = isHindi(candidate.language);
  const totalSeconds = session.minutes * 60;

  const [paused, setPaused] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [confirmingFinish, setConfirmingFinish] = useState(false);

  // The typed text lives outside React state: a keystroke redraws the passage, not the screen.
  const [typedText] = useState(() => createTextStore());
  const submissionGuard = useRef(false);

  const submit = useCallback(() => {
    // Tested and set in one step: the last tick and "Yes, Finish Now" may both arrive.
    if (submissionGuard.current) return;
    submissionGuard.current = true;
    setSubmitted(true);
  }, []);

  const remaining = useCountdown(totalSeconds, { paused, stopped: submitted, onZero: submit });
  const { boxRef, focusSoon } = useTypingBoxFocus();
  useBlockedActions();

  const togglePause = () => {
    setPaused(!paused);
    if (paused) focusSoon();
  };

  // Stable, so the typing box is not redrawn on each keystroke.
  const onType = useCallback((text: string) => typedText.set(text), [typedText]);

  const finishNow = () => {
    setConfirmingFinish(false);
    submit();
  };

  const handOver = () => {
    const state: CompletedRouteState = { demo: session, typedText: typedText.get() };
    navigate("/completed", { state });
  };

  const devlysStyle = useMemo<CSSProperties>(
    () => ({ fontFamily: devlysFontStack, fontSize: `${settings.hindi_font_size}px` }),
    [settings.hindi_font_size],
  );
  const englishStyle = useMemo<CSSProperties>(
    () => ({ fontSize: `${settings.english_font_size}px` }),
    [settings.english_font_size],
  );

  return (
    <div className="flex min-h-screen flex-col bg-slate-100">
      <ExamHeader
        candidate={candidate}
        remainingSeconds={remaining}
        totalSeconds={totalSeconds}
        paused={paused}
        submitted={submitted}
        onTogglePause={togglePause}
        onFinish={() => setConfirmingFinish(true)}
      />

      <main className="mx-auto flex w-full max-w-[90vw] flex-1 flex-col gap-6 p-6">
        {paused && (
          <div className="rounded-[8px] border border-amber-300 bg-amber-50 px-4 py-3 text-center font-medium text-amber-800">
            Exam paused. Click the play button to resume.
          </div>
        )}
        <ExamCard className="py-6 pr-4 pl-6">
          <LivePassageView
            typedText={typedText}
            rawContent={session.content}
            hindi={hindi}
            devlysStyle={devlysStyle}
            englishStyle={englishStyle}
          />
        </ExamCard>
        <ExamCard className="flex flex-1 flex-col p-6">
          {hindi && (
            <p className="mb-2 text-xs text-muted-foreground">
              Type in Devlys 010 — the question above shows the Devanagari target.
            </p>
          )}
          <TypingBox
            boxRef={boxRef}
            hindi={hindi}
            textStyle={hindi ? devlysStyle : englishStyle}
            disabled={paused || submitted}
            onType={onType}
          />
        </ExamCard>
      </main>

      <ConfirmDialog
        open={confirmingFinish}
        onOpenChange={setConfirmingFinish}
        title="Finish exam early?"
        description="This will submit your test now, even though time is remaining. This action cannot be undone."
        confirmLabel="Yes, Finish Now"
        onConfirm={finishNow}
      />

      <CompletionDialog open={submitted} candidateName={candidate.name_english} onOk={handOver} />
    </div>
  );
}

/**
 * The passage view, redrawn whenever the typed text changes: in the same event as the change, so
 * that the passage's marks are drawn in the same frame as the typing box.
 */
const LivePassageView = memo(function LivePassageView({
  typedText,
  ...props
}: Omit<PassageViewProps, "typed"> & { typedText: TextStore }) {
  const typed = useTypedText(typedText);
  return <PassageView typed={typed} {...props} />;
});

/**
 * The store's text as state. A keystroke's redraw then schedules no work for after the frame
 * (a store read through React's external-store hook does, on every change), which measurably
 * cost the web view a few milliseconds of every keystroke.
 */
function useTypedText(store: TextStore): string {
  const [text, setText] = useState(store.get);
  useLayoutEffect(() => {
    const read = () => setText(store.get());
    read();
    return store.subscribe(read);
  }, [store]);
  return text;
}

/** Opens on submission and stays until "OK", which has the focus: there is no other way on. */
function CompletionDialog({
  open,
  candidateName,
  onOk,
}: {
  open: boolean;
  candidateName: string;
  onOk: () => void;
}) {
  const okButtonRef = useRef<HTMLButtonElement>(null);
  return (
    // No close callback: Escape and presses outside change nothing.
    <Dialog open={open}>
      <DialogContent
        className="sm:max-w-md"
        onOpenAutoFocus={(event) => {
          event.preventDefault();
          okButtonRef.current?.focus();
        }}
      >
        <DialogHeader className="items-center text-center">
          <CircleCheck className="size-12 text-green-500" />
          <DialogTitle>Exam Completed</DialogTitle>
          <DialogDescription>{candidateName}'s demo test has been submitted.</DialogDescription>
        </DialogHeader>
        <DialogFooter className="sm:justify-center">
          <Button ref={okButtonRef} variant="default" onClick={onOk}>
            OK
          </Button>
        </DialogFooter>
      </DialogContent>
    </Dialog>
  );
}
