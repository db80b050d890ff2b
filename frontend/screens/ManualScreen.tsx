import { Card, CardContent } from "@/components/ui/Card";
import { PageShell } from "@/components/PageShell";
import { editionName } from "@/store/editionName";

interface ManualSection {
  title: string;
  steps: readonly string[];
}

const sections: readonly ManualSection[] = [
  {
    title: "Using the demo",
    steps: [
      "On the home screen choose Demo.",
      "Pick English or Hindi and load a question paper (.txt). Hindi papers must be in DevLys 010 encoding.",
      "Press Start test. The demo test runs for 5 minutes as the built-in Demo Candidate.",
      "At the end you can save the answer sheet PDF. Demo results are not stored.",
      "Settings lets you change the centre name and the text size on the typing screen. Reset software deletes the loaded papers and preferences.",
      "When a new version is out, the home screen shows Update available and an Update button next to Settings.",
    ],
  },
];

export function ManualScreen() {
  return (
    <PageShell title="User manual" subtitle={editionName} backTo="/settings" width="max-w-3xl">
      <div className="flex flex-col gap-4">
        {sections.map((section) => (
          <Card key={section.title} className="shadow-sm">
            <CardContent className="pt-5">
              <h2 className="mb-2 font-semibold text-slate-800">{section.title}</h2>
              <ul className="list-disc space-y-1 pl-5 text-sm text-slate-700">
                {section.steps.map((step) => (
                  <li key={step}>{step}</li>
                ))}
              </ul>
            </CardContent>
          </Card>
        ))}
      </div>
    </PageShell>
  );
}
