import { useCallback, useEffect, useRef, useState, type ChangeEvent } from "react";
import { useNavigate } from "react-router";
import { CirclePlay, FileText, Upload, UserRound } from "lucide-react";
import { Button } from "@/components/ui/Button";
import { Card, CardContent, CardDescription, CardHeader, CardTitle } from "@/components/ui/Card";
import { ConfirmDialog } from "@/components/ConfirmDialog";
import { fileDropTarget } from "@/components/fileDropTarget";
import { Input } from "@/components/ui/Input";
import { Notice } from "@/components/Notice";
import { PageShell } from "@/components/PageShell";
import {
  demoCandidate,
  devlysFontStack,
  errorMessage,
  isHindi,
  languages,
  loadPaper,
  savePaper,
  testMinutes,
  type Language,
  type QuestionPaper,
} from "@/store";
import type { ExamRouteState, ExamSession } from "@/exam/session";
import { paperNameFromFile, readPaperFile } from "./paperFile";

type Papers = Record<Language, QuestionPaper | null>;

const noPapers: Papers = { English: null, Hindi: null };

/**
 * A stored paper is taken as the store delivers it; one whose content is not text cannot be
 * shown or typed, so it counts as no paper, and a name that is not text shows as empty.
 */
function usablePaper(paper: QuestionPaper | null): QuestionPaper | null {
  if (!paper || typeof paper.content !== "string") return null;
  return { name: typeof paper.name === "string" ? paper.name : "", content: paper.content };
}

/** Route "/demo": choose the language, load a paper for it, and start the timed test. */
export function DemoScreen() {
  const navigate = useNavigate();
  const [papers, setPapers] = useState<Papers>(noPapers);
  const [language, setLanguage] = useState<Language>("English");
  const [error, setError] = useState("");
  const [success, setSuccess] = useState("");
  const [chooserGeneration, setChooserGeneration] = useState(0);
  const [confirming, setConfirming] = useState(false);
  const [starting, setStarting] = useState(false);
  const startingGuard = useRef(false);

  const paper = usablePaper(papers[language]);
  const candidate = demoCandidate(language);
  const hindi = isHindi(language);

  const loadPapers = useCallback(async () => {
    try {
      const [english, hindiPaper] = await Promise.all([loadPaper("English"), loadPaper("Hindi")]);
      setPapers({ English: english, Hindi: hindiPaper });
    } catch (failure) {
      setError("Could not load demo papers: " + errorMessage(failure));
    }
  }, []);

  useEffect(() => {
    void loadPapers();
  }, [loadPapers]);

  const chooseFile = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    if (!file) return;
    // Stored under the language selected when the file was chosen, whatever happens meanwhile.
    const forLanguage = language;
    let content: string;
    try {
      content = await readPaperFile(file);
    } catch {
      setError("Could not read the selected file.");
      return;
    }
    setError("");
    setSuccess("");
    const loaded: QuestionPaper = { name: paperNameFromFile(file.name), content };
    try {
      await savePaper(forLanguage, loaded);
      await loadPapers();
      setSuccess(`${forLanguage} demo paper loaded: ${loaded.name}`);
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      // An empty chooser, so the same file can be chosen again.
      setChooserGeneration((generation) => generation + 1);
    }
  };

  const startTest = () => {
    setConfirming(false);
    if (!paper || startingGuard.current) return;
    startingGuard.current = true;
    setStarting(true);
    setError("");
    try {
      const demo: ExamSession = {
        candidate,
        content: paper.content,
        minutes: testMinutes,
        paperName: paper.name,
      };
      const state: ExamRouteState = { demo };
      navigate("/exam", { state });
    } catch (failure) {
      setError(errorMessage(failure));
    } finally {
      startingGuard.current = false;
      setStarting(false);
    }
  };

  return (
    <PageShell
      title="Demo"
      subtitle="Load a question paper and try the real exam screen. Nothing typed here is saved as a result."
      backTo="/"
      backLabel="Home"
    >
      <Notice message={error} onDismiss={() => setError("")} className="mb-4" />
      <Notice message={success} tone="success" onDismiss={() => setSuccess("")} className="mb-4" />

      <div className="grid grid-cols-1 gap-6 lg:grid-cols-3">
        <Card className="shadow-sm lg:col-span-2">
          <CardHeader>
            <CardTitle className="flex items-center gap-2 text-lg">
              <Upload className="size-5" />
              Question paper
            </CardTitle>
            <CardDescription>
              Choose the language, then load a .txt file. Hindi papers must be in DevLys 010
              encoding.
            </CardDescription>
          </CardHeader>
          <CardContent className="space-y-4">
            <div className="flex flex-wrap items-end gap-3">
              <div className="flex gap-2">
                {languages.map((entry) => (
                  <Button
                    key={entry}
                    variant={entry === language ? "default" : "outline"}
                    onClick={() => setLanguage(entry)}
                  >
                    {entry}
                  </Button>
                ))}
              </div>
              <Input
                key={chooserGeneration}
                type="file"
                accept=".txt"
                aria-label="Question paper file"
                className="max-w-xs"
                // A file dropped here arrives as a choice does, through onChange.
                {...fileDropTarget}
                onChange={(event) => void chooseFile(event)}
              />
            </div>

            {paper ? (
              <div className="rounded-md border bg-slate-50 p-3">
                <div className="mb-1 flex items-center gap-1 text-xs text-muted-foreground">
                  <FileText className="size-3.5" />
                  {/* One run of text: blanks at the edges of flex items would not show. */}
                  <span>{`${paper.name} · ${paper.content.length} characters`}</span>
                </div>
                <div
                  data-testid="paper-preview"
                  className={
                    hindi
                      ? "max-h-64 overflow-y-auto whitespace-pre-wrap wrap-break-word"
                      : "max-h-64 overflow-y-auto font-mono text-sm whitespace-pre-wrap wrap-break-word"
                  }
                  style={hindi ? { fontFamily: devlysFontStack, fontSize: "1.25rem" } : undefined}
                >
                  {paper.content}
                </div>
              </div>
            ) : (
              <div className="rounded-md border border-dashed py-10 text-center text-sm text-muted-foreground">
                {`No ${language} demo paper yet. Load a .txt file above.`}
              </div>
            )}
          </CardContent>
        </Card>

        <Card className="self-start shadow-sm">
          <CardHeader>
            <CardTitle className="flex items-center gap-2 text-lg">
              <UserRound className="size-5" />
              Demo candidate
            </CardTitle>
          </CardHeader>
          <CardContent className="space-y-4 text-sm">
            <div className="space-y-1">
              <CandidateLine label="Name:" value={candidate.name_english} />
              <CandidateLine label="Roll No.:" value={candidate.roll_number} />
              <CandidateLine label="Medium:" value={language} />
            </div>
            <CandidateLine label="Test time:" value={`${testMinutes} minutes`} />
            <Button
              className="h-12 w-full gap-0"
              disabled={!paper || starting}
              onClick={() => setConfirming(true)}
            >
              <CirclePlay className="mr-2" />
              Start test
            </Button>
          </CardContent>
        </Card>
      </div>

      <ConfirmDialog
        open={confirming}
        onOpenChange={setConfirming}
        title="Start the demo test?"
        description={`${language} paper "${paper?.name ?? ""}", ${testMinutes} minutes. The timer starts immediately.`}
        confirmLabel="Start test"
        onConfirm={startTest}
      />
    </PageShell>
  );
}

function CandidateLine({ label, value }: { label: string; value: string }) {
  return (
    <div>
      <span className="text-muted-foreground">{label}</span> {value}
    </div>
  );
}
