import { useId, type ReactNode } from "react";
import { Label } from "@/components/ui/Label";

export interface FontSizeFieldProps {
  label: string;
  /** Pixels; shown as stored, even outside `min`..`max`. */
  value: number;
  min: number;
  max: number;
  onChange: (value: number) => void;
  /** Sample text drawn at `value` pixels. */
  preview: ReactNode;
}

export function FontSizeField({ label, value, min, max, onChange, preview }: FontSizeFieldProps) {
  const id = useId();
  return (
    <div className="space-y-2">
      <div className="flex items-center justify-between">
        <Label htmlFor={id}>{label}</Label>
        <span className="text-sm text-slate-600 tabular-nums">{`${value}px`}</span>
      </div>
      <input
        id={id}
        type="range"
        min={min}
        max={max}
        step={1}
        value={value}
        onChange={(event) => onChange(Number(event.target.value))}
        className="w-full accent-slate-800"
      />
      <div
        data-testid="font-preview"
        className="overflow-hidden rounded-md border bg-slate-50 px-3 py-2 whitespace-nowrap"
        style={{ fontSize: `${value}px` }}
      >
        {preview}
      </div>
    </div>
  );
}
