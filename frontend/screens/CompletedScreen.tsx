import { useEffect, useMemo, useState } from "react";
import { useLocation, useNavigate } from "react-router";
import { CircleAlert, CircleCheck, Download, FileText, LoaderCircle } from "lucide-react";
import { Button } from "@/components/ui/Button";
import { Card, CardContent, CardHeader, CardTitle } from "@/components/ui/Card";
import { devlysFontStack, errorMessage, isHindi, useSettings, type Settings } from "@/store";
import type { ExamSession } from "@/exam/session";
import type { AnswerSheetData } from "@/sheet/layout";
import { prepareAnswerSheet } from "@/sheet/pdf";
import { saveAnswerSheet } from "@/sheet/save";

type SaveStatus = "idle" | "success" | "error";

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null;
}

/** The session and typed text in the history entry's state; anything else counts as absent. */
function readCompletedState(state: unknown): { session: ExamSession | null; typedText: string } {
  if (!isRecord(state) || !isRecord(state.demo)) return { session: null, typedText: "" };
  const typedText = typeof state.typedText === "string" ? state.typedText : "";
  return { session: state.demo as unknown as ExamSession, typedText };
}

// History state can hold anything: a field that is not text prints as empty.
const text = (value: unknown) => (typeof value === "string" ? value : "");

/** A new record for every save, with the clock read twice. */
function sheetRecord(settings: Settings, session: ExamSession, typedText: string): AnswerSheetData {
  const { candidate } = session;
  const testDate = new Date().toISOString();
  const completedOn = new Date().toISOString();
  return {
    organizationName: text(settings.organization_name),
    testName: text(session.paperName),
    testDate,
    completedOn,
    rollNumber: text(candidate.roll_number),
    candidateName: text(candidate.name_english),
    candidateNameHindi: text(candidate.name_hindi),
    batchName: text(candidate.batch_name),
    language: text(candidate.language),
    typedText,
  };
}

/** Route "/completed": the typed text of a finished test and the saving of its answer sheet. */
export function CompletedScreen() {
  const location = useLocation();
  const navigate = useNavigate();
  const { settings } = useSettings();
  const { session, typedText } = useMemo(
    () => readCompletedState(location.state),
    [location.state],
  );
  const candidate = isRecord(session?.candidate) ? session.candidate : null;

  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<SaveStatus>("idle");
  const [savedPath, setSavedPath] = useState<string | null>(null);
  const [saveError, setSaveError] = useState<string | null>(null);

  useEffect(() => {
    // Without a session there is nothing to show; the home screen takes this entry's place.
    if (!session) navigate("/", { replace: true });
  }, [session, navigate]);

  // Once the screen is drawn, the PDF writer and the sheet's fonts load, so that the first save
  // is as quick as the later ones.
  const canSave = candidate !== null;
  useEffect(() => {
    if (!canSave) return;
    let timer: number | undefined;
    const frame = requestAnimationFrame(() => {
      timer = window.setTimeout(() => void prepareAnswerSheet(), 0);
    });
    return () => {
      cancelAnimationFrame(frame);
      window.clearTimeout(timer);
    };
  }, [canSave]);

  const save = async () => {
    if (!session || !candidate) return;
    setBusy(true);
    setStatus("idle");
    setSaveError(null);
    try {
      const path = await saveAnswerSheet(sheetRecord(settings, session, typedText));
      if (path !== null) {
        setSavedPath(path);
        setStatus("success");
      }
    } catch (failure) {
      console.error("Failed to generate PDF:", failure);
      setSaveError("Could not save the PDF: " + errorMessage(failure));
      setStatus("error");
    } finally {
      setBusy(false);
    }
  };

  const hindi = typeof candidate?.language === "string" && isHindi(candidate.language);

  return (
    <div className="min-h-screen bg-slate-100 p-6">
      <div className="mx-auto flex max-w-4xl flex-col gap-6">
        <Card className="shadow-lg">
          <CardHeader className="justify-items-center pb-4 text-center">
            <CircleCheck className="mb-2 size-14 text-green-500" />
            <CardTitle className="text-2xl">Test Submitted</CardTitle>
            <p className="mt-1 text-sm text-muted-foreground">
              {candidate
                ? `Thank you, ${candidate.name_english}. Your demo test is complete.`
                : "The demo test is complete."}
            </p>
          </CardHeader>
        </Card>

        <Card className="shadow-sm">
          <CardHeader className="pb-3">
            <CardTitle className="flex items-center gap-2 leading-6">
              <FileText className="size-4" />
              What the Candidate Typed
            </CardTitle>
          </CardHeader>
          <CardContent>
            {typedText ? (
              <div
                data-testid="typed-text"
                className={
                  "max-h-64 overflow-y-auto rounded-lg border border-slate-200 bg-slate-50 p-4 leading-relaxed whitespace-pre-wrap wrap-anywhere " +
                  (hindi ? "text-xl" : "font-mono text-sm")
                }
                style={hindi ? { fontFamily: devlysFontStack } : undefined}
              >
                {typedText}
              </div>
            ) : (
              <p className="text-sm text-muted-foreground italic">No text was typed.</p>
            )}
          </CardContent>
        </Card>

        <Card className="shadow-sm">
          <CardContent className="flex flex-col gap-3 pt-5">
            {status === "success" && savedPath && (
              <div
                data-testid="save-success"
                className="flex items-start gap-2 rounded-md border border-green-200 bg-green-50 p-3 text-sm text-green-700"
              >
                <CircleCheck className="mt-0.5 size-4 shrink-0" />
                <div className="flex min-w-0 flex-1 flex-col gap-0.5">
                  <span className="font-medium">Answer sheet saved.</span>
                  <span className="text-xs break-all text-green-600">{savedPath}</span>
                </div>
              </div>
            )}
            {status === "error" && saveError && (
              <div
                data-testid="save-error"
                className="flex items-start gap-2 rounded-md border border-red-200 bg-red-50 p-3 text-sm text-red-700"
              >
                <CircleAlert className="mt-0.5 size-4 shrink-0" />
                <span className="min-w-0 flex-1 wrap-break-word">{saveError}</span>
              </div>
            )}
            <div className="flex gap-3">
              <Button
                className="h-12 flex-1"
                disabled={busy || !candidate}
                onClick={() => void save()}
              >
                {busy ? (
                  <>
                    <LoaderCircle className="mr-2 animate-spin" />
                    Generating PDF…
                  </>
                ) : (
                  <>
                    <Download className="mr-2" />
                    {status === "success" ? "Save Again" : "Save Answer Sheet (PDF)"}
                  </>
                )}
              </Button>
              <Button variant="outline" className="h-12 flex-1" onClick={() => navigate("/demo")}>
                Back to Demo
              </Button>
            </div>
          </CardContent>
        </Card>
      </div>
    </div>
  );
}
