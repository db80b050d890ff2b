import {
  memo,
  useCallback,
  useEffect,
  useMemo,
  useRef,
  useState,
  useSyncExternalStore,
  type CSSProperties,
  type ReactNode,
  type RefObject,
} from "react";
import { useLocation, useNavigate } from "react-router";
import { CircleCheck, Pause, Play } from "lucide-react";
import {
  AlertDialog,
  AlertDialogAction,
  AlertDialogCancel,
  AlertDialogContent,
  AlertDialogDescription,
  AlertDialogFooter,
  AlertDialogHeader,
  AlertDialogTitle,
} from "@/components/ui/AlertDialog";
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
import { ExamCard } from "./ExamCard";
import { PassageView, type PassageViewProps } from "./PassageView";
import { TimerRing } from "./TimerRing";
import { createTextStore, type TextStore } from "./textStore";
import { readExamSession, type CompletedRouteState, type ExamSession } from "./session";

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

const blockedEvents = ["copy", "cut", "paste", "contextmenu"] as const;

function preventDefault(event: Event) {
  event.preventDefault();
}

function ExamRun({ session }: { session: ExamSession }) {
  const navigate = useNavigate();
  const { settings } = useSettings();
  const { candidate } = session;
  const hindi = isHindi(candidate.language);
  const totalSeconds = session.minutes * 60;

  const [remaining, setRemaining] = useState(totalSeconds);
  const [paused, setPaused] = useState(false);
  const [submitted, setSubmitted] = useState(false);
  const [confirmingFinish, setConfirmingFinish] = useState(false);

  // Refs hold what timers and the hand-over read, so they never see a stale redraw.
  const remainingRef = useRef(totalSeconds);
  // The typed text lives outside React state: a keystroke redraws the passage, not the screen.
  const [typedText] = useState(() => createTextStore());
  const submissionGuard = useRef(false);
  const typingBoxRef = useRef<HTMLTextAreaElement>(null);
  const okButtonRef = useRef<HTMLButtonElement>(null);

  const submit = useCallback(() => {
    // Tested and set in one step: the last tick and "Yes, Finish Now" may both arrive.
    if (submissionGuard.current) return;
    submissionGuard.current = true;
    setSubmitted(true);
  }, []);

  // A fresh one-second period whenever the paused flag changes; none once submitted.
  useEffect(() => {
    if (submitted) return;
    const timer = window.setInterval(() => {
      if (paused) return;
      const next = Math.max(0, remainingRef.current - 1);
      remainingRef.current = next;
      setRemaining(next);
      if (next === 0) submit();
    }, 1000);
    return () => window.clearInterval(timer);
  }, [paused, submitted, submit]);

  useEffect(() => {
    typingBoxRef.current?.focus();
  }, []);

  const focusTimer = useRef<number | undefined>(undefined);
  useEffect(() => () => window.clearTimeout(focusTimer.current), []);

  const togglePause = () => {
    const resuming = paused;
    setPaused(!paused);
    if (resuming) {
      // The box is enabled by the redraw that follows; focus it once that has happened.
      window.clearTimeout(focusTimer.current);
      focusTimer.current = window.setTimeout(() => typingBoxRef.current?.focus(), 0);
    }
  };

  // Copy, cut, paste and the context menu do nothing anywhere while the exam is shown.
  useEffect(() => {
    for (const name of blockedEvents) document.addEventListener(name, preventDefault);
    return () => {
      for (const name of blockedEvents) document.removeEventListener(name, preventDefault);
    };
  }, []);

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
      <header className="flex items-center justify-between border-b border-slate-200 bg-white px-6 py-4">
        <div className="flex items-center gap-8">
          <HeaderField label="Candidate">
            {candidate.name_english}{" "}
            <span className="text-sm font-normal text-muted-foreground">
              (Roll No. {candidate.roll_number})
            </span>
          </HeaderField>
          <HeaderField label="Batch">{`${candidate.test_name} — ${candidate.batch_name}`}</HeaderField>
          <HeaderField label="Language">{candidate.language}</HeaderField>
        </div>
        <div className="flex items-center gap-4">
          <TimerRing remainingSeconds={remaining} totalSeconds={totalSeconds} />
          <Button
            variant="outline"
            size="icon"
            title={paused ? "Resume" : "Pause"}
            aria-label={paused ? "Resume" : "Pause"}
            disabled={submitted}
            onClick={togglePause}
          >
            {paused ? <Play /> : <Pause />}
          </Button>
          <Button
            variant="destructive"
            disabled={submitted}
            onClick={() => setConfirmingFinish(true)}
          >
            Finish Exam
          </Button>
        </div>
      </header>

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
        <ExamCard outerClassName="flex-1" className="flex flex-col p-6">
          {hindi && (
            <p className="mb-2 text-xs text-muted-foreground">
              Type in Devlys 010 — the question above shows the Devanagari target.
            </p>
          )}
          <TypingBox
            boxRef={typingBoxRef}
            hindi={hindi}
            textStyle={hindi ? devlysStyle : englishStyle}
            disabled={paused || submitted}
            onType={onType}
          />
        </ExamCard>
      </main>

      <AlertDialog open={confirmingFinish} onOpenChange={setConfirmingFinish}>
        <AlertDialogContent>
          <AlertDialogHeader>
            <AlertDialogTitle>Finish exam early?</AlertDialogTitle>
            <AlertDialogDescription>
              This will submit your test now, even though time is remaining. This action cannot be
              undone.
            </AlertDialogDescription>
          </AlertDialogHeader>
          <AlertDialogFooter>
            <AlertDialogCancel>Cancel</AlertDialogCancel>
            <AlertDialogAction variant="default" onClick={finishNow}>
              Yes, Finish Now
            </AlertDialogAction>
          </AlertDialogFooter>
        </AlertDialogContent>
      </AlertDialog>

      {/* No close callback: only "OK" leads on. */}
      <Dialog open={submitted}>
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
            <DialogDescription>
              {candidate.name_english}'s demo test has been submitted.
            </DialogDescription>
          </DialogHeader>
          <DialogFooter className="sm:justify-center">
            <Button ref={okButtonRef} variant="default" onClick={handOver}>
              OK
            </Button>
          </DialogFooter>
        </DialogContent>
      </Dialog>
    </div>
  );
}

/** The passage view, redrawn whenever the typed text changes. */
const LivePassageView = memo(function LivePassageView({
  typedText,
  ...props
}: Omit<PassageViewProps, "typed"> & { typedText: TextStore }) {
  const typed = useSyncExternalStore(typedText.subscribe, typedText.get);
  return <PassageView typed={typed} {...props} />;
});

interface TypingBoxProps {
  boxRef: RefObject<HTMLTextAreaElement | null>;
  hindi: boolean;
  textStyle: CSSProperties;
  disabled: boolean;
  onType: (text: string) => void;
}

/**
 * The candidate's box. Left uncontrolled on purpose: the page never writes its text, and a
 * controlled box would have its whole text copied back into the element on every keystroke.
 * Layout alone gives it its height: its place takes what the card has left (at least 250 px),
 * and the box, positioned inside that place, fills it without its own content taking part in
 * the card's layout, so a keystroke lays out the box and nothing around it.
 */
const TypingBox = memo(function TypingBox({
  boxRef,
  hindi,
  textStyle,
  disabled,
  onType,
}: TypingBoxProps) {
  return (
    <div className="relative min-h-[250px] flex-1">
      <textarea
        ref={boxRef}
        aria-label="Typing box"
        className={
          hindi
            ? "absolute inset-0 block size-full resize-none bg-transparent leading-relaxed text-foreground outline-none placeholder:text-foreground/50 disabled:opacity-50"
            : "absolute inset-0 block size-full resize-none bg-transparent font-mono leading-relaxed text-foreground outline-none placeholder:text-foreground/50 disabled:opacity-50"
        }
        style={textStyle}
        placeholder={hindi ? "Vkbi djsa ---" : "Start typing here..."}
        spellCheck={false}
        autoCorrect="off"
        autoCapitalize="off"
        disabled={disabled}
        onChange={(event) => onType(event.target.value)}
        onPaste={preventReact}
        onCopy={preventReact}
        onCut={preventReact}
      />
    </div>
  );
});

function preventReact(event: { preventDefault(): void }) {
  event.preventDefault();
}

function HeaderField({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <div className="text-xs tracking-wide text-muted-foreground uppercase">{label}</div>
      <div className="text-base font-semibold text-slate-800">{children}</div>
    </div>
  );
}
