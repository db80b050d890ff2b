import type { ReactNode } from "react";
import { Pause, Play } from "lucide-react";
import { Button } from "@/components/ui/Button";
import type { Candidate } from "@/store";
import { TimerRing } from "./TimerRing";

interface ExamHeaderProps {
  candidate: Candidate;
  remainingSeconds: number;
  totalSeconds: number;
  paused: boolean;
  submitted: boolean;
  onTogglePause: () => void;
  onFinish: () => void;
}

/** The exam's header bar: who is typing what, the countdown, pause and "Finish Exam". */
export function ExamHeader({
  candidate,
  remainingSeconds,
  totalSeconds,
  paused,
  submitted,
  onTogglePause,
  onFinish,
}: ExamHeaderProps) {
  const pauseLabel = paused ? "Resume" : "Pause";
  return (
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
        <TimerRing remainingSeconds={remainingSeconds} totalSeconds={totalSeconds} />
        <Button
          variant="outline"
          size="icon"
          title={pauseLabel}
          aria-label={pauseLabel}
          disabled={submitted}
          onClick={onTogglePause}
        >
          {paused ? <Play /> : <Pause />}
        </Button>
        <Button variant="destructive" disabled={submitted} onClick={onFinish}>
          Finish Exam
        </Button>
      </div>
    </header>
  );
}

function HeaderField({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div>
      <div className="text-xs tracking-wide text-muted-foreground uppercase">{label}</div>
      <div className="text-base font-semibold text-slate-800">{children}</div>
    </div>
  );
}
